// The one detector of moved rows of the terminal back end: which rows of a screen show, whole,
// what rows of an earlier screen showed, shifted up or down. Callers give the comparison (forms,
// cells, or hashes of packed cells) and the largest shift they can use; every caller of the back
// end finds moved rows here.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "console/screen_reader.h"
#include "platform/glyph_cells.h"

namespace terminal {

// A band of rows that moved as a whole between two screens: rows top..bottom now show what
// rows top + shift .. bottom + shift showed (shift > 0: the band moved up). Shift 0: none.
// What the screen changes hand the frame planner, in terminal rows, as its one move to try.
struct RowShift {
  int top = 0, bottom = -1, shift = 0;
  bool any() const { return shift != 0 && top <= bottom; }
  bool covers(int row) const { return any() && row >= top && row <= bottom; }
  bool operator==(const RowShift&) const = default;
};

// What changed between two screens, from one who knows (the screen changes, for the frame
// planner): rows names exactly the rows whose cells differ (bit r for row r), moved is the one
// band of rows that shows the earlier screen's rows shifted (or none), and columns gives, for
// each row named and not in the band, the columns outside which its cells are as they were.
struct ScreenDelta {
  static constexpr int kRows = console::ScreenReader::kRows;
  static constexpr int kColumns = console::ScreenReader::kColumns;
  struct Columns {
    std::int8_t first = 0, last = kColumns - 1;
  };
  std::uint32_t rows = 0;
  RowShift moved;
  std::array<Columns, kRows> columns{};
  // The forms of the screen's cells now (row * 80 + column, see glyph_cells.h), where every cell
  // of row r has one and bit r of form_rows is set; a form always shows the same cell.
  const platform::CellForm* forms = nullptr;
  std::uint32_t form_rows = 0;
  // The row just past the band, where bit r is set: outside near_columns[r] it shows what row
  // r + moved.shift showed (the band's move brings it in nearly as it is wanted).
  std::uint32_t near_rows = 0;
  std::array<Columns, kRows> near_columns{};
  // Where set, the screen's cells now, row r's at cells + slots[r] * kColumns (the screen
  // changes keep rows in slots, so that rows that move change slots rather than being copied).
  const console::Cell* cells = nullptr;
  const std::uint8_t* slots = nullptr;
  static constexpr std::array<std::uint8_t, kRows> kInOrder = [] {  // the slots of one array
    std::array<std::uint8_t, kRows> in_order{};
    for (int r = 0; r < kRows; ++r)
      in_order[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(r);
    return in_order;
  }();
  const console::Cell* row_cells(int r) const {
    return cells + std::size_t{slots[static_cast<std::size_t>(r)]} * kColumns;
  }
};

class RowMoves {
 public:
  static constexpr int kRows = console::ScreenReader::kRows;

  // For every row r named in rows (bit r) and every shift from -max_shift to max_shift that
  // keeps r + shift on the screen, notes whether same(r, r + shift): row r now shows what row
  // r + shift showed before (shift 0: the row did not change). A positive shift is a move up.
  template <class Same>
  void find(std::uint32_t rows, int max_shift, Same same) {
    clear();
    for (int r = 0; r < kRows; ++r) {
      if (!(rows >> r & 1u)) continue;
      const int last = std::min(max_shift, kRows - 1 - r);
      for (int shift = std::max(-max_shift, -r); shift <= last; ++shift)
        if (same(r, r + shift)) note(r, shift);
    }
  }
  // Like find, but tries the shifts in the order given and notes for each row only the first
  // that matches: for callers that take a row from one place only.
  template <class Same>
  void find_first(std::uint32_t rows, std::initializer_list<int> order, Same same) {
    clear();
    for (int r = 0; r < kRows; ++r) {
      if (!(rows >> r & 1u)) continue;
      for (int shift : order) {
        const int from = r + shift;
        if (from < 0 || from >= kRows || !same(r, from)) continue;
        note(r, shift);
        break;
      }
    }
  }

  // For the rows named in rows, notes too which of the shifts found so far (by find) they
  // match; no new shift is looked for. A band's rows around the ones that changed are looked at
  // so, for the few shifts worth a look.
  template <class Same>
  void extend(std::uint32_t rows, Same same) {
    if (shifts_ == 0) return;
    for (int r = 0; r < kRows; ++r) {
      if (!(rows >> r & 1u)) continue;
      for (std::uint64_t left = shifts_; left != 0; left &= left - 1) {
        const int shift = std::countr_zero(left) - kRows;
        const int from = r + shift;
        if (from >= 0 && from < kRows && same(r, from)) mark(r, shift);
      }
    }
  }

  bool matches(int row, int shift) const {
    return row >= 0 && row < kRows && (rows_matching(shift) >> row & 1u) != 0;
  }
  // The rows that match shift (bit r for row r).
  std::uint32_t rows_matching(int shift) const {
    return shift > -kRows && shift < kRows ? rows_[static_cast<std::size_t>(shift + kRows)] : 0;
  }
  // Whether some row moved at all.
  bool moved() const { return shifts_ != 0; }
  // Whether some row moved by shift.
  bool any(int shift) const { return (shifts_ & bit(shift)) != 0; }
  // The first of the shifts (in the order given) by which row moved, or 0.
  int first_of(int row, std::initializer_list<int> order) const;
  // +1 when more rows moved up by one row than down, -1 when more moved down, else 0.
  int prevailing_step() const;

 private:
  void clear() {
    for (; rows_used_ != 0; rows_used_ &= rows_used_ - 1)
      rows_[static_cast<std::size_t>(std::countr_zero(rows_used_))] = 0;
    shifts_ = 0;
  }
  void mark(int row, int shift) {
    rows_[static_cast<std::size_t>(shift + kRows)] |= 1u << row;
    rows_used_ |= bit(shift);
  }
  void note(int row, int shift) {
    mark(row, shift);
    if (shift != 0) shifts_ |= bit(shift);
  }
  static constexpr std::uint64_t bit(int shift) { return std::uint64_t{1} << (shift + kRows); }
  std::uint64_t shifts_ = 0;  // every shift by which a row moved
  // Per shift (index kRows + shift), the rows that match it, so that the rows of a shift are one
  // word: a cursor-down at the bottom at the pseudo-terminal (down 50 250) 45,735 instructions a
  // key weighing the shifts row by row, 45,592 so.
  std::array<std::uint32_t, 2 * kRows> rows_{};
  std::uint64_t rows_used_ = 0;  // the entries of rows_ that may not be 0, as bit()
};

}  // namespace terminal
