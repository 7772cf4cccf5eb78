// The screen as the host sees it: which cells changed, the text printed at the end, and the
// picture's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cell_forms.h"
#include "console/font.h"
#include "console/screen_reader.h"
#include "host/screen_dump.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "terminal/screen_changes.h"

namespace terminal {
namespace {

class QuietHost : public platform::HostLink {
 public:
  bool wait_for_input(platform::Machine&) override { return false; }
  void bell() override {}
  platform::TimeOfDay time_of_day() override { return {}; }
};

struct ScreenFixture : ::testing::Test {
  QuietHost link;
  platform::Machine machine{link, console::glyph_table.data()};
  console::ScreenReader reader;

  void put(std::string_view bytes) {
    for (char c : bytes) machine.rom().rom_put_char(static_cast<std::uint8_t>(c));
  }
  // ESC Y: 0-based row and column, each plus 32.
  void at(int row, int column) {
    put("\x1bY");
    put(std::string{static_cast<char>(row + 32), static_cast<char>(column + 32)});
  }
  std::string final_text(bool utf8) {
    console::ScreenCells cells;
    reader.decode_screen(machine.video().planes(), cells);
    std::string out(console::kFinalScreenCapacity, '\0');
    out.resize(console::format_final_screen(cells, utf8, out.data(), out.size()));
    return out;
  }
};

TEST_F(ScreenFixture, OnlyCellsThatChangedAreListedAndOnlyUnknownOnesDecoded) {
  ScreenChanges changes(reader);
  EXPECT_EQ(changes.update(machine.video()).size(), 2000u);  // the first look sees everything
  EXPECT_TRUE(changes.update(machine.video()).empty());
  EXPECT_EQ(changes.decoded(), 0);

  // Blanks are read from their pixels; glyphs the ROM draws leave forms: read without
  // decoding their pixels.
  put("\x1b"
      "E");
  EXPECT_TRUE(changes.update(machine.video()).empty());
  EXPECT_EQ(changes.decoded(), 24 * 80);
  at(3, 0);
  put(std::string(80, ' '));
  EXPECT_TRUE(changes.update(machine.video()).empty());
  at(3, 10);
  put("Hi");
  const std::vector<int> changed = changes.update(machine.video());
  EXPECT_EQ(changed, (std::vector<int>{3 * 80 + 10, 3 * 80 + 11}));
  EXPECT_EQ(changes.decoded(), 0);
  EXPECT_EQ(changes.cells()[3 * 80 + 10].code, 'H');

  // A byte stored into a cell's pixels: that cell is decoded from them.
  const auto offset = static_cast<std::uint16_t>(3 * 2048 + 4 * 128 + 11);
  const std::uint8_t pixels = machine.read8(0xC000, offset);
  machine.write8(0xC000, offset, pixels);
  EXPECT_TRUE(changes.update(machine.video()).empty()) << "the same byte again";
  EXPECT_EQ(changes.decoded(), 1);
  machine.write8(0xC000, offset, static_cast<std::uint8_t>(~pixels));
  EXPECT_EQ(changes.update(machine.video()), std::vector<int>{3 * 80 + 11});
  EXPECT_EQ(changes.decoded(), 1);
  EXPECT_EQ(changes.cells()[3 * 80 + 11], (console::Cell{0x20, 7, 0}))
      << "pixels that no glyph explains: a blank in the most frequent colour";

  // The same glyph drawn again in the same place stores bytes but shows nothing new.
  at(3, 10);
  put("H");
  EXPECT_TRUE(changes.update(machine.video()).empty());

  // A colour change alone is a change.
  at(3, 11);
  put("\x1bm"
      "72"
      "i");
  const std::vector<int> recoloured = changes.update(machine.video());
  ASSERT_EQ(recoloured, std::vector<int>{3 * 80 + 11});
  EXPECT_EQ(changes.cells()[3 * 80 + 11], (console::Cell{'i', 7, 2}));

  EXPECT_EQ(changes.update(machine.video(), true).size(), 2000u);
}

// Whatever the screen does (rows redrawn one line up or down as after a scroll, among them rows
// equal to their neighbours, the row at the band's edge changed at its end as well, two bands of
// rows moving apart at once, cells in other colours, bytes stored, filled, moved or written
// straight into the planes), the cells are those a full decode gives, the list names exactly
// the cells that changed, and the delta is true: its band's rows show the rows they came from,
// the row it names just past the band shows, outside the columns it gives, the row the band
// brings in, and every other row's changes lie within its columns. Cells that glyphs were drawn
// into are never decoded from their pixels.
TEST_F(ScreenFixture, EveryChangeIsListedAndDrawnCellsAreReadFromTheirForms) {
  std::mt19937 random(25);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::string> text(25);
  auto draw = [&](int row) {
    at(row, 0);
    put(text[static_cast<std::size_t>(row)]);
  };
  auto line = [&] {
    // Now and then a line like others (blank, or all one letter): rows that match both the row
    // they were and the row they moved from.
    if (pick(4) == 0) return std::string(80, pick(2) ? ' ' : 'x');
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(pick(3) ? 'a' + pick(26) : ' ');
    return s;
  };
  for (int r = 0; r < 24; ++r) {  // row 24 stays clear: a glyph in its last cell would scroll
    text[static_cast<std::size_t>(r)] = line();
    draw(r);
  }
  ScreenChanges changes(reader);
  changes.update(machine.video());
  console::ScreenCells before = changes.cells();
  int scrolls = 0, decoded_in_scrolls = 0, near_rows = 0;
  for (int step = 0; step < 400; ++step) {
    const int kind = pick(7);
    if (kind <= 1 || kind == 6) {  // the text rows 2..23 scroll up or down by one, all redrawn
      const bool up = kind == 6 ? pick(2) == 0 : kind == 0;
      if (up) {
        text.erase(text.begin() + 2);
        text.insert(text.begin() + 23, line());
      } else {
        text.erase(text.begin() + 23);
        text.insert(text.begin() + 2, line());
      }
      if (kind == 6)  // the row next to the new one changes its last columns (a marker, say)
        text[up ? 22u : 3u].replace(77, 3, line().substr(0, 3));
      for (int r = 2; r < 24; ++r) draw(r);
    } else if (kind == 2) {  // a few cells of a row
      const int r = pick(24);
      const int c = pick(70);
      text[static_cast<std::size_t>(r)].replace(static_cast<std::size_t>(c), 3,
                                                line().substr(0, 3));
      draw(r);
    } else if (kind == 5) {  // two bands move apart: rows 2..11 up, rows 13..23 down
      text.erase(text.begin() + 2);
      text.insert(text.begin() + 11, line());
      text.erase(text.begin() + 23);
      text.insert(text.begin() + 13, line());
      for (int r = 2; r < 24; ++r) draw(r);
    } else if (kind == 4) {  // bytes of a cell's pixels or code byte, by another way
      const int r = pick(24), c = pick(80), line = pick(10);
      const auto segment = static_cast<std::uint16_t>(0xC000 + 0x1000 * pick(3));
      const auto offset = static_cast<std::uint16_t>(r * 2048 + line * 128 + c);
      const auto value = static_cast<std::uint8_t>(pick(2) ? random() : pick(2) ? 0 : 0xFF);
      switch (pick(4)) {
        case 0:
          machine.write8(segment, offset, value);
          break;
        case 1:
          machine.video().fill(segment, offset, static_cast<std::uint16_t>(1 + pick(200)), value);
          break;
        case 2:
          machine.video().move(segment, offset, static_cast<std::uint16_t>(offset + 2048),
                               static_cast<std::uint16_t>(1 + pick(100)));
          break;
        default:
          // Seen once a store (here into scan line 14, which no cell shows) reaches the row.
          machine.video().plane(pick(3))[offset] = value;
          machine.video().store(segment, static_cast<std::uint16_t>(r * 2048 + 14 * 128), 0);
          break;
      }
    } else {  // a row in other colours, then back
      const int r = pick(24);
      at(r, 0);
      put("\x1bm" +
          std::string{static_cast<char>('0' + pick(8)), static_cast<char>('0' + pick(8))});
      put(text[static_cast<std::size_t>(r)]);
      put("\x1bm70");
    }
    const std::vector<int> changed = changes.update(machine.video());
    if (kind <= 1 || kind == 6) {
      ++scrolls;
      decoded_in_scrolls += changes.decoded();
    }
    console::ScreenCells full;
    reader.decode_screen(machine.video().planes(), full);
    ASSERT_EQ(changes.cells(), full) << "step " << step;
    for (int r = 0; r < 25; ++r)  // the rows where the told frame reads them
      ASSERT_TRUE(std::equal(full.begin() + r * 80, full.begin() + r * 80 + 80,
                             changes.delta().row_cells(r)))
          << "step " << step << " row " << r;
    ASSERT_TRUE(test::forms_match_bytes(std::as_const(machine).video())) << "step " << step;
    std::vector<int> expected;
    for (int i = 0; i < 2000; ++i)
      if (!(full[static_cast<std::size_t>(i)] == before[static_cast<std::size_t>(i)]))
        expected.push_back(i);
    ASSERT_EQ(changed, expected) << "step " << step;
    std::uint32_t rows = 0;
    for (int i : expected) rows |= 1u << (i / 80);
    ASSERT_EQ(changes.changed_rows(), rows) << "step " << step;
    if (changes.delta_known()) {
      const ScreenDelta& delta = changes.delta();
      ASSERT_EQ(delta.rows, rows) << "step " << step;
      for (int r = 0; r < 25; ++r) {
        const auto at = [&](const console::ScreenCells& cells, int row, int c) {
          return cells[static_cast<std::size_t>(row * 80 + c)];
        };
        const ScreenDelta::Columns columns = delta.columns[static_cast<std::size_t>(r)];
        const ScreenDelta::Columns near = delta.near_columns[static_cast<std::size_t>(r)];
        const bool is_near = delta.near_rows >> r & 1u;
        if (is_near) ++near_rows;
        for (int c = 0; c < 80; ++c) {
          if (is_near && (c < near.first || c > near.last)) {
            ASSERT_EQ(at(full, r, c), at(before, r + delta.moved.shift, c))
                << "step " << step << " near row " << r << " column " << c;
          }
          if (delta.moved.covers(r)) {
            ASSERT_EQ(at(full, r, c), at(before, r + delta.moved.shift, c))
                << "step " << step << " row " << r << " column " << c;
          } else if (c < columns.first || c > columns.last) {
            ASSERT_EQ(at(full, r, c), at(before, r, c))
                << "step " << step << " row " << r << " column " << c;
          }
        }
      }
    }
    before = full;
  }
  EXPECT_GT(scrolls, 100);
  EXPECT_GT(near_rows, 20) << "rows just past the band told as nearly the row it brings in";
  EXPECT_EQ(decoded_in_scrolls, 0);
}

// The row just past a band starts from the row it came from and looks again only at the fours
// whose forms differ: a four with a cell without a form, in that row as in the one it came from
// (their pixels written each its own way), is read from its own pixels, not passed over as alike.
TEST_F(ScreenFixture, ARowPastTheBandReadsACellWithoutAFormFromItsPixels) {
  std::vector<std::string> text(24);
  auto draw = [&](int row) {
    at(row, 0);
    put(text[static_cast<std::size_t>(row)]);
  };
  for (int r = 0; r < 24; ++r) {
    text[static_cast<std::size_t>(r)] = std::string(80, static_cast<char>('a' + r));
    draw(r);
  }
  // The cell at column 10 of row to given, byte by byte, the pixels of that of row from.
  auto copy_pixels = [&](int from, int to) {
    for (int plane = 0; plane < 3; ++plane)
      for (int line = 0; line < 16; ++line) {
        const auto segment = static_cast<std::uint16_t>(0xC000 + 0x1000 * plane);
        const int offset = line * 128 + 10;
        machine.write8(segment, static_cast<std::uint16_t>(to * 2048 + offset),
                       machine.read8(segment, static_cast<std::uint16_t>(from * 2048 + offset)));
      }
  };
  copy_pixels(5, 23);
  ScreenChanges changes(reader);
  changes.update(machine.video());
  // Rows 2..22 show rows 3..23, row 22 with a marker in its last columns and another cell's
  // pixels in the cell at column 10.
  text.erase(text.begin() + 2);
  text.insert(text.begin() + 23, std::string(80, 'z'));
  text[22].replace(77, 3, "+++");
  for (int r = 2; r < 24; ++r) draw(r);
  copy_pixels(6, 22);
  changes.update(machine.video());
  console::ScreenCells full;
  reader.decode_screen(machine.video().planes(), full);
  EXPECT_EQ(changes.cells(), full);
  EXPECT_EQ(full[22 * 80 + 10].code, 'h');
  ASSERT_TRUE(changes.delta_known());
  EXPECT_EQ(changes.delta().moved, (RowShift{2, 21, 1}));
  EXPECT_EQ(changes.delta().near_rows, 1u << 22);
}

// Blanks in other foregrounds have other forms but show the same cells: rows of them redrawn one
// line up are taken from the row below, and count as changed only where their cells changed.
TEST_F(ScreenFixture, RowsThatMovedButShowTheSameCellsAreNotChanged) {
  auto blanks = [&](int row, int fg) {
    at(row, 0);
    put("\x1bm" + std::string{static_cast<char>('0' + fg), '0'} + std::string(80, ' '));
  };
  for (int r = 2; r < 24; ++r) blanks(r, 1 + r % 7);
  at(10, 5);
  put("\x1bm70text");
  ScreenChanges changes(reader);
  changes.update(machine.video());
  for (int r = 2; r < 24; ++r) blanks(r, 1 + (r + 1) % 7);  // each row shows the one below
  at(9, 5);
  put("\x1bm70text");
  const std::vector<int> changed = changes.update(machine.video());
  ASSERT_TRUE(changes.delta_known());
  EXPECT_EQ(changes.delta().moved, (RowShift{2, 22, 1}));
  EXPECT_EQ(changes.changed_rows(), 1u << 9 | 1u << 10);
  EXPECT_EQ(changed.size(), 8u);  // "text" on row 9 and gone from row 10
}

// Pages redrawn throughout, the cells of a row in colours that change from cell to cell (so that
// a code is drawn in two or three forms on one screen, and a four mixes forms seen last with ones
// seen before or never), now and then a cell's pixels stored by hand (a four with a cell without
// a form) and a row left as it was: the cells are those a full decode gives, the list names
// exactly the cells that changed, only the cells without forms are decoded, and each row's
// changes lie within its columns.
TEST_F(ScreenFixture, PagesRedrawnThroughoutInMixedColoursAreReadFromTheirForms) {
  std::mt19937 random(9);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  ScreenChanges changes(reader);
  changes.update(machine.video());
  console::ScreenCells before = changes.cells();
  for (int page = 0; page < 60; ++page) {
    const int kept = pick(24);  // this row is not drawn
    for (int r = 0; r < 24; ++r) {
      if (r == kept) continue;
      at(r, 0);
      for (int c = 0; c < 80; ++c) {
        if (pick(3) == 0)
          put("\x1bm" +
              std::string{static_cast<char>('0' + pick(3)), static_cast<char>('0' + pick(2))});
        put(std::string(1, static_cast<char>(pick(4) ? 'a' + pick(6) : ' ')));
      }
      put("\x1bm70");
    }
    int formless = 0;
    for (int n = pick(3); n > 0; --n) {  // a cell's line stored by hand: it loses its form
      const int r = pick(24), c = pick(80);
      if (r == kept) continue;
      const auto offset = static_cast<std::uint16_t>(r * 2048 + pick(9) * 128 + c);
      if (machine.video().forms()[r * 80 + c] != platform::kNoForm) ++formless;
      machine.write8(0xC000, offset, static_cast<std::uint8_t>(random()));
    }
    const std::vector<int> changed = changes.update(machine.video());
    console::ScreenCells full;
    reader.decode_screen(machine.video().planes(), full);
    ASSERT_EQ(changes.cells(), full) << "page " << page;
    EXPECT_EQ(changes.decoded(), formless) << "page " << page;
    std::vector<int> expected;
    for (int i = 0; i < 2000; ++i)
      if (!(full[static_cast<std::size_t>(i)] == before[static_cast<std::size_t>(i)]))
        expected.push_back(i);
    ASSERT_EQ(changed, expected) << "page " << page;
    ASSERT_TRUE(changes.delta_known());
    for (int i : expected) {
      const ScreenDelta::Columns columns =
          changes.delta().columns[static_cast<std::size_t>(i / 80)];
      ASSERT_TRUE(i % 80 >= columns.first && i % 80 <= columns.last) << "page " << page;
    }
    before = full;
  }
}

TEST_F(ScreenFixture, FinalTextStopsAtTheLastRowWithText) {
  EXPECT_EQ(final_text(true), "");
  at(0, 0);
  put("AB  ");
  at(2, 5);
  put("\xC9\xCD\xBB");  // a frame's top: box drawing in code page 437
  at(4, 0);
  put("\x1bm"
      "04"
      "   ");  // blanks in colour are blanks
  EXPECT_EQ(final_text(true), "AB\n\n     ╔═╗\n");
  EXPECT_EQ(final_text(false), "AB\n\n     +-+\n");
}

TEST_F(ScreenFixture, PixelsCarryThePlanesColours) {
  at(0, 0);
  put("\x1bm"
      "01"
      " ");  // a blank cell on blue: colour 1 everywhere
  put("\x1bm"
      "65"
      "\xDB");  // a full block in yellow (6) on cyan (5)
  const std::vector<std::uint8_t> pixels = host::screen_pixels(machine.video());
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(host::kPictureWidth * host::kPictureLines));
  for (int line = 0; line < 9; ++line) {
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixels[line * host::kPictureWidth + x], 1) << line << "," << x;
    for (int x = 8; x < 16; ++x)
      EXPECT_EQ(pixels[line * host::kPictureWidth + x], 6) << line << "," << x;
  }
  EXPECT_EQ(pixels[9 * host::kPictureWidth], 0);  // the next character row is untouched
}

}  // namespace
}  // namespace terminal
