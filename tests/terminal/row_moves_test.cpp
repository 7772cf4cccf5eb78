// The moved-row detector over screens of row labels: row r now shows label now[r], row s
// before showed before[s]; rows with the same label are the same row.
#include "terminal/row_moves.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace terminal {
namespace {

constexpr int kRows = RowMoves::kRows;

// Labels from a string, one character a row, padded with distinct ones.
std::string screen(std::string rows) {
  for (char c = 'a'; rows.size() < kRows; ++c) rows += c;
  return rows;
}

TEST(RowMoves, FindsEveryShiftOfEveryNamedRow) {
  struct Case {
    const char* before;
    const char* now;
    int row, shift;
    bool found;
  };
  const Case cases[] = {
      {"ABCDE", "BCDEx", 0, 1, true},   // moved up by one
      {"ABCDE", "xABCD", 1, -1, true},  // moved down by one
      {"ABCDE", "DExyz", 0, 3, true},   // up by three
      {"ABCDE", "ABCDE", 2, 0, true},   // unchanged
      {"ABCDE", "BCDEx", 0, -1, false},
      {"AAAAA", "AAAAA", 1, 1, true},  // the same row in many places: every shift
      {"AAAAA", "AAAAA", 1, -1, true},
  };
  RowMoves moves;  // one for all the cases: each find forgets the last
  for (const Case& c : cases) {
    const std::string before = screen(c.before), now = screen(c.now);
    moves.find(~0u, kRows - 1, [&](int r, int s) { return now[r] == before[s]; });
    EXPECT_EQ(moves.matches(c.row, c.shift), c.found) << c.before << " -> " << c.now;
    for (int shift = -(kRows - 1); shift < kRows; ++shift) {
      std::uint32_t rows = 0;
      for (int r = 0; r < kRows; ++r) rows |= std::uint32_t{moves.matches(r, shift)} << r;
      EXPECT_EQ(moves.rows_matching(shift), rows) << c.before << " -> " << c.now << " " << shift;
    }
    if (c.found && c.shift != 0) {
      EXPECT_TRUE(moves.any(c.shift)) << c.before << " -> " << c.now;
    }
  }
}

TEST(RowMoves, OnlyNamedRowsAndShiftsWithinReach) {
  const std::string before = screen("ABCDEFG"), now = screen("CDEFGxy");
  RowMoves moves;
  moves.find(0b10, 1, [&](int r, int s) { return now[r] == before[s]; });  // row 1 only, +-1
  EXPECT_FALSE(moves.matches(1, 2));  // D came from two rows below: out of reach
  EXPECT_FALSE(moves.moved());
  moves.find(0b10, 2, [&](int r, int s) { return now[r] == before[s]; });
  EXPECT_TRUE(moves.matches(1, 2));
  EXPECT_FALSE(moves.matches(0, 2));  // not named
  // extend looks at more rows, for the shifts found only.
  moves.extend(0b01, [&](int r, int s) { return now[r] == before[s]; });
  EXPECT_TRUE(moves.matches(0, 2));
  EXPECT_EQ(moves.rows_matching(2), 0b11u);
  // Rows off the screen never match.
  EXPECT_FALSE(moves.matches(-1, 2));
  EXPECT_FALSE(moves.matches(kRows, 0));
}

TEST(RowMoves, FirstMatchInTheOrderGivenAndThePrevailingStep) {
  const std::string before = screen("AABCDEF"), now = screen("ABCDEFx");
  RowMoves moves;
  moves.find_first(~0u, {0, 1, -1}, [&](int r, int s) { return now[r] == before[s]; });
  EXPECT_EQ(moves.first_of(0, {1, -1, 0}), 0);  // row 0 did not change: only shift 0 noted
  EXPECT_EQ(moves.first_of(1, {-1, 1}), 1);     // B came from the row below
  EXPECT_EQ(moves.prevailing_step(), 1);
  const std::string down = screen("xAABCDE");
  moves.find_first(~0u, {0, 1, -1}, [&](int r, int s) { return down[r] == before[s]; });
  EXPECT_EQ(moves.prevailing_step(), -1);
}

}  // namespace
}  // namespace terminal
