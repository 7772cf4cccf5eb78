#include "console/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace console {
namespace {

using Glyph = std::array<std::uint8_t, kGlyphLines>;

Glyph glyph(int code) {
  Glyph g;
  for (int k = 0; k < kGlyphLines; ++k) g[k] = glyph_table[code * kGlyphLines + k];
  return g;
}

Glyph inverse(Glyph g) {
  for (auto& line : g) line = static_cast<std::uint8_t>(~line);
  return g;
}

bool is_blank(const Glyph& g) {
  return g == Glyph{};
}

TEST(Font, TellingEntriesAreExact) {
  const std::vector<std::pair<int, Glyph>> cases = {
      {0x41, {0x00, 0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00}},
      {0x67, {0x00, 0x00, 0x00, 0x3E, 0x66, 0x66, 0x3E, 0x06, 0x7C}},
      {0xB0, {0x00, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}},
      {0xB3, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},
      {0xBA, {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66}},
      {0xBB, {0x00, 0x00, 0x00, 0xFE, 0x06, 0xE6, 0x66, 0x66, 0x66}},
      {0xBC, {0x66, 0x66, 0x66, 0xE6, 0x06, 0xFE, 0x00, 0x00, 0x00}},
      {0xC4, {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0xC8, {0x66, 0x66, 0x66, 0x67, 0x60, 0x7F, 0x00, 0x00, 0x00}},
      {0xC9, {0x00, 0x00, 0x00, 0x7F, 0x60, 0x67, 0x66, 0x66, 0x66}},
      {0xCD, {0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00}},
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& [code, bytes] : cases) EXPECT_EQ(glyph(code), bytes) << "code " << code;
}

TEST(Font, ExactlyTheFourBlankCodesAreBlank) {
  const std::set<int> blanks = {0x00, 0x20, 0x7F, 0xFF};
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(is_blank(glyph(code)), blanks.count(code) == 1) << "code " << code;
}

// Line 8 is below the baseline: only descenders and glyphs that join the cell below use it.
TEST(Font, OnlyDescendersAndJoiningGlyphsUseTheLastLine) {
  std::set<int> expected = {
      0x2C, 0x3B, 0x5F, 0x67, 0x6A, 0x70, 0x71, 0x79,  // , ; _ g j p q y
      0x80, 0x87, 0x98, 0x9F, 0xE1, 0xE6, 0xED,        // Ç ç ÿ ƒ ß µ φ
      0x18, 0x19, 0xF4,                                // ↑ ↓ ⌠
      0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE,        // shades and blocks
  };
  for (int code : {0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBF, 0xC2, 0xC3, 0xC5,
                   0xC6, 0xC7, 0xC9, 0xCB, 0xCC, 0xCE, 0xD1, 0xD2, 0xD5, 0xD6, 0xD7, 0xD8, 0xDA})
    expected.insert(code);  // box drawing with a downward stroke
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(glyph(code)[8] != 0, expected.count(code) == 1) << "code " << code;
}

// Stroke weights of the box-drawing characters: 0 none, 1 single, 2 double.
struct Box {
  int code;
  int up, down, left, right;
};

constexpr Box kBoxes[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
    {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
    {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
    {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
    {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
    {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
    {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
    {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
    {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

// The pixel columns of a vertical stroke: single in the columns of 0xB3, double in 1, 2, 5, 6.
std::uint8_t vertical_columns(int weight) {
  constexpr std::uint8_t kColumns[] = {0x00, 0x18, 0x66};
  return kColumns[weight];
}

// The lines a horizontal stroke reaches the cell edge on: single 3, double 3 and 5.
std::set<int> horizontal_lines(int weight) {
  if (weight == 0) return {};
  if (weight == 1) return {3};
  return {3, 5};
}

// Vertical strokes enter at the top and leave at the bottom exactly where the glyph above or
// below has its own stroke, over the three lines nearest the edge.
TEST(Font, BoxVerticalStrokesMeetTheCellsAboveAndBelow) {
  for (const Box& box : kBoxes) {
    const Glyph g = glyph(box.code);
    for (int k : {0, 1, 2})
      EXPECT_EQ(g[k], vertical_columns(box.up)) << "code " << box.code << " line " << k;
    for (int k : {6, 7, 8})
      EXPECT_EQ(g[k], vertical_columns(box.down)) << "code " << box.code << " line " << k;
  }
}

// Horizontal strokes run to the left and right edge on their line(s), and nothing else
// touches those edges.
TEST(Font, BoxHorizontalStrokesRunToTheCellEdges) {
  for (const Box& box : kBoxes) {
    const Glyph g = glyph(box.code);
    std::set<int> left, right;
    for (int k = 0; k < kGlyphLines; ++k) {
      if (g[k] & 0x80) left.insert(k);
      if (g[k] & 0x01) right.insert(k);
    }
    EXPECT_EQ(left, horizontal_lines(box.left)) << "code " << box.code;
    EXPECT_EQ(right, horizontal_lines(box.right)) << "code " << box.code;
  }
}

// Every downward stroke continues into the glyph below: a vertical line, an arrow or a shade
// stacked in a column reads as one unbroken figure.
TEST(Font, ArrowsAndBlocksJoinTheCellBelow) {
  EXPECT_EQ(glyph(0x18)[8], glyph(0xB3)[0]);  // ↑ over │
  EXPECT_EQ(glyph(0x19)[8], glyph(0xB3)[0]);  // ↓ over │
  EXPECT_EQ(glyph(0xF4)[8], glyph(0xF5)[0]);  // ⌠ over ⌡
  for (int code : {0xDB, 0xDC, 0xDD, 0xDE}) EXPECT_EQ(glyph(code)[8], glyph(code)[7]) << code;
  for (int code : {0xB0, 0xB1, 0xB2}) EXPECT_NE(glyph(code)[8], 0) << code;
}

// The screen reader tells cells apart by their pixels: no two codes may share a bitmap, and
// a bitmap may be the inverse of another only where that is unavoidable.
TEST(Font, GlyphsAreDistinctUpToKnownInversePairs) {
  std::map<Glyph, int> first_code;
  for (int code = 0; code < 256; ++code) {
    const Glyph g = glyph(code);
    if (is_blank(g)) continue;
    auto [it, inserted] = first_code.emplace(g, code);
    EXPECT_TRUE(inserted) << "code " << code << " looks like code " << it->second;
  }
  const std::set<std::pair<int, int>> inverse_pairs = {{0xDD, 0xDE}};  // ▌ ▐
  for (int code = 0; code < 256; ++code) {
    const Glyph g = glyph(code);
    if (is_blank(g) || code == 0xDB) continue;
    auto it = first_code.find(inverse(g));
    if (it == first_code.end()) continue;
    const auto pair = std::minmax(code, it->second);
    EXPECT_EQ(inverse_pairs.count(pair), 1u) << "code " << code << " inverts " << it->second;
  }
}

}  // namespace
}  // namespace console
