#include "console/screen_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/code_page.h"
#include "console/font.h"

namespace console {
namespace {

constexpr int kRowBytes = 2048;
constexpr int kLineBytes = 128;

// Video memory drawn by hand, the way the glyph writer and the fill leave it.
class ScreenReaderTest : public ::testing::Test {
 protected:
  ScreenReaderTest() : memory_(3, std::vector<std::uint8_t>(0x10000, 0)) {}

  VideoPlanes planes() const { return {memory_[0].data(), memory_[1].data(), memory_[2].data()}; }

  static int offset(int row, int col) { return row * kRowBytes + col; }

  void set_plane_line(int plane, int row, int col, int k, std::uint8_t value) {
    memory_[plane][offset(row, col) + k * kLineBytes] = value;
  }
  void set_code_byte(int row, int col, std::uint8_t code) {
    memory_[2][offset(row, col) + 9 * kLineBytes] = code;
  }

  // Plane p holds the glyph where only fg has bit p, its inverse where only bg has it, all 1
  // where both have it, all 0 where neither has. The code byte is the code drawn.
  void draw(int row, int col, std::uint8_t code, int fg, int bg) {
    for (int p = 0; p < 3; ++p) {
      const bool f = fg >> p & 1;
      const bool b = bg >> p & 1;
      for (int k = 0; k < kGlyphLines; ++k) {
        const std::uint8_t g = glyph_table[code * kGlyphLines + k];
        const std::uint8_t value = f && b ? 0xFF : f ? g : b ? static_cast<std::uint8_t>(~g) : 0;
        set_plane_line(p, row, col, k, value);
      }
    }
    set_code_byte(row, col, code);
  }

  // Paints the cell in one colour and leaves the code byte alone, as a fill does.
  void fill(int row, int col, int colour) {
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < kGlyphLines; ++k)
        set_plane_line(p, row, col, k, (colour >> p & 1) ? 0xFF : 0x00);
  }

  void write(int row, int col, const std::string& text, int fg = 7, int bg = 0) {
    for (char c : text) draw(row, col++, static_cast<std::uint8_t>(c), fg, bg);
  }

  Cell decode(int row, int col) const { return reader_.decode_cell(planes(), row, col); }

  // The nine lines of the three planes of a cell.
  std::vector<std::uint8_t> pixels(int row, int col) const {
    std::vector<std::uint8_t> out;
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < kGlyphLines; ++k) out.push_back(memory_[p][offset(row, col) + k * 128]);
    return out;
  }

  std::vector<std::vector<std::uint8_t>> memory_;
  ScreenReader reader_;
};

bool is_solid_glyph(int code) {
  int set = 0;
  for (int k = 0; k < kGlyphLines; ++k) {
    const std::uint8_t line = glyph_table[code * kGlyphLines + k];
    if (line != 0x00 && line != 0xFF) return false;
    set += line == 0xFF;
  }
  return set == 0 || set == kGlyphLines;
}

struct Colours {
  int fg, bg;
};
constexpr Colours kColourPairs[] = {{7, 0}, {0, 7}, {1, 6}, {2, 5}, {4, 3},
                                    {6, 1}, {7, 2}, {5, 4}, {3, 0}, {0, 1}};

TEST_F(ScreenReaderTest, EveryGlyphDecodesToItsCodeAndColours) {
  for (int code = 0; code < 256; ++code) {
    if (is_solid_glyph(code)) continue;
    for (const Colours& c : kColourPairs) {
      draw(3, 10, static_cast<std::uint8_t>(code), c.fg, c.bg);
      EXPECT_EQ(decode(3, 10),
                (Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(c.fg),
                      static_cast<std::uint8_t>(c.bg)}))
          << "code " << code << " fg " << c.fg << " bg " << c.bg;
    }
  }
}

// Reverse video draws the glyph pattern into the background's planes: the same code reads
// back with the colours swapped.
TEST_F(ScreenReaderTest, ReverseVideoSwapsTheColoursOnly) {
  for (std::uint8_t code : {0x41, 0x67, 0xC9, 0xB0, 0x01}) {
    draw(0, 0, code, /*fg=*/0, /*bg=*/7);  // white on black in reverse video
    EXPECT_EQ(decode(0, 0), (Cell{code, 0, 7})) << int{code};
    draw(0, 0, code, 2, 5);
    EXPECT_EQ(decode(0, 0), (Cell{code, 2, 5})) << int{code};
  }
}

// Without the code byte (stale after a scroll) the pixels alone must give the code back, or,
// for a pair of glyphs that are each other's inverse, a cell that looks the same.
TEST_F(ScreenReaderTest, PixelsDecideWhenTheCodeByteIsStale) {
  for (int code = 0; code < 256; ++code) {
    if (is_solid_glyph(code)) continue;
    for (const Colours& c : kColourPairs) {
      draw(5, 5, static_cast<std::uint8_t>(code), c.fg, c.bg);
      set_code_byte(5, 5, code == 0x41 ? 0x42 : 0x41);
      const Cell cell = decode(5, 5);
      const auto drawn = pixels(5, 5);
      draw(6, 6, cell.code, cell.fg, cell.bg);
      EXPECT_EQ(pixels(6, 6), drawn) << "code " << code << " read as " << int{cell.code};
      if (code != 0xDD && code != 0xDE) {
        EXPECT_EQ(cell, (Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(c.fg),
                              static_cast<std::uint8_t>(c.bg)}));
      }
    }
  }
}

TEST_F(ScreenReaderTest, CodeByteChoosesBetweenInverseGlyphs) {
  draw(1, 1, 0xDE, 2, 5);  // right half block: pixels equal to ▌ in swapped colours
  EXPECT_EQ(decode(1, 1), (Cell{0xDE, 2, 5}));
  set_code_byte(1, 1, 0xDD);
  EXPECT_EQ(decode(1, 1), (Cell{0xDD, 5, 2}));
}

TEST_F(ScreenReaderTest, SolidCells) {
  struct Case {
    const char* what;
    std::uint8_t code;
    int fg, bg;
    Cell expected;
  };
  const Case cases[] = {
      {"space", 0x20, 7, 1, {0x20, 7, 1}},
      {"other blank code", 0xFF, 3, 4, {0x20, 7, 4}},   // every blank reads as 0x20
      {"black", 0x00, 2, 0, {0x20, 7, 0}},              // as never drawn
      {"full block", 0xDB, 6, 1, {0xDB, 6, 0}},         // the code byte tells it from a blank
      {"glyph in fg == bg", 0x41, 5, 5, {0x20, 7, 5}},  // pixels win over the code byte
  };
  for (const Case& c : cases) {
    draw(2, 2, c.code, c.fg, c.bg);
    EXPECT_EQ(decode(2, 2), c.expected) << c.what;
  }
  draw(2, 3, 0x41, 7, 0);
  fill(2, 3, 6);  // the code byte still says 'A'
  EXPECT_EQ(decode(2, 3), (Cell{0x20, 7, 6}));
  draw(2, 4, 0xDB, 7, 0);
  fill(2, 4, 4);  // a fill over a full block looks the same as a green full block
  EXPECT_EQ(decode(2, 4), (Cell{0xDB, 4, 0}));
}

// Pixels no glyph explains read as a blank in the colour most pixels have.
TEST_F(ScreenReaderTest, UnmatchedPixelsReadAsBlankInTheDominantColour) {
  draw(4, 4, 0x41, 7, 0);
  set_plane_line(1, 4, 4, 1, 0x10);  // plane 1 no longer equals the others: mostly black
  EXPECT_EQ(decode(4, 4), (Cell{0x20, 7, 0}));

  fill(4, 5, 3);
  set_plane_line(0, 4, 5, 4, 0x7F);  // one pixel changed in a cyan cell
  EXPECT_EQ(decode(4, 5), (Cell{0x20, 7, 3}));

  draw(4, 6, 0x41, 2, 0);
  for (int k : {0, 2, 4, 6, 8}) set_plane_line(1, 4, 6, k, ~glyph_table[0x41 * 9 + k]);
  const Cell half_inverted = decode(4, 6);  // even lines inverted: no glyph of the font
  EXPECT_EQ(half_inverted.code, 0x20);
  EXPECT_EQ(half_inverted.bg, 2);  // most pixels are now red
}

TEST_F(ScreenReaderTest, DecodeScreenPlacesEveryCell) {
  draw(0, 0, 'a', 7, 0);
  draw(0, 79, 'b', 1, 0);
  draw(24, 0, 'c', 2, 7);
  draw(24, 79, 0xC9, 4, 1);
  draw(12, 40, 0x01, 6, 0);
  std::array<Cell, ScreenReader::kCells> cells;
  reader_.decode_screen(planes(), cells);
  EXPECT_EQ(cells[0], (Cell{'a', 7, 0}));
  EXPECT_EQ(cells[79], (Cell{'b', 1, 0}));
  EXPECT_EQ(cells[24 * 80], (Cell{'c', 2, 7}));
  EXPECT_EQ(cells[24 * 80 + 79], (Cell{0xC9, 4, 1}));
  EXPECT_EQ(cells[12 * 80 + 40], (Cell{0x01, 6, 0}));
  EXPECT_EQ(cells[1], (Cell{0x20, 7, 0}));  // untouched: black, code byte 0
}

TEST(CodePage, Utf8OfCodes) {
  EXPECT_EQ(code_page_utf8(0x01), "☺");
  EXPECT_EQ(code_page_utf8(0xC9), "╔");
  EXPECT_EQ(code_page_utf8(0xB0), "░");
  EXPECT_EQ(code_page_utf8(0xE1), "ß");
  EXPECT_EQ(code_page_utf8(0x7F), "⌂");
  EXPECT_EQ(code_page_utf8(0x41), "A");
  EXPECT_EQ(code_page_utf8(0x00), " ");
  EXPECT_EQ(code_page_utf8(0xFF), " ");
}

TEST(CodePage, AsciiStandInsArePrintable) {
  for (int code = 0; code < 256; ++code) {
    const char c = code_page_ascii[code];
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "code " << code;
    if (code >= 0x20 && code <= 0x7E) {
      EXPECT_EQ(c, code);
      EXPECT_EQ(code_page_unicode[code], static_cast<char32_t>(code));
    }
  }
  EXPECT_EQ(code_page_ascii[0xB3], '|');
  EXPECT_EQ(code_page_ascii[0xCD], '-');
  EXPECT_EQ(code_page_ascii[0xC9], '+');
  EXPECT_EQ(code_page_ascii[0xB1], '#');
  EXPECT_EQ(code_page_ascii[0x82], 'e');
}

TEST_F(ScreenReaderTest, ScreenTextShowsGlyphsAndTrimsBlanks) {
  write(0, 0, "Hello, world");
  draw(1, 2, 0xC9, 7, 1);
  draw(1, 3, 0xCD, 7, 1);
  draw(1, 4, 0xBB, 7, 1);
  write(2, 0, "a");
  draw(2, 1, 0x00, 7, 0);
  draw(2, 2, 0x7F, 7, 0);
  draw(2, 3, 0xFF, 7, 0);
  write(2, 4, "b");
  draw(2, 5, 0x7F, 7, 0);
  draw(2, 6, 0xFF, 7, 0);
  write(3, 0, "X");
  fill(3, 0, 2);  // a filled cell whose code byte is stale
  draw(4, 79, 0xB0, 7, 0);
  std::array<Cell, ScreenReader::kCells> cells;
  reader_.decode_screen(planes(), cells);
  std::string expected = "Hello, world\n  ╔═╗\na   b\n\n";
  expected += std::string(79, ' ') + "░\n";
  for (int row = 5; row < 25; ++row) expected += "\n";
  EXPECT_EQ(screen_text(cells), expected);
}

}  // namespace
}  // namespace console
