// Direct video: put_glyph's passes and port writes, fill_cells and window scrolling, read back
// from video memory, the port log and the ROM console's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cell_forms.h"
#include "console_fixture.h"

namespace {

using test::Bytes;
using test::bytes;

namespace md = platform::monitor;

constexpr int kEsc = 0x1B;
constexpr std::uint8_t kSkipped = 0x70;
constexpr std::array<std::uint8_t, 9> kGlyphA = {0x00, 0x18, 0x3C, 0x66, 0x66,
                                                 0x7E, 0x66, 0x66, 0x00};

using Planes = std::array<std::vector<std::uint8_t>, 3>;

class VideoTest : public test::ConsoleTest {
 protected:
  Planes snapshot() const {
    Planes out;
    for (int p = 0; p < 3; ++p) {
      const std::uint8_t* plane = machine.video().plane(p);
      out[p].assign(plane, plane + platform::kPlaneSize);
    }
    return out;
  }
  // A descriptor that selects plane p alone (port bit 4 + p clear), or none (p < 0).
  void set_descriptor(std::uint16_t field, int p) {
    view().set_monitor_byte(field,
                            p < 0 ? kSkipped : static_cast<std::uint8_t>(0x70 & ~(0x10 << p)));
    view().set_monitor_word(static_cast<std::uint16_t>(field + 1),
                            platform::kPlaneSegments[p < 0 ? 0 : p]);
  }
  void set_cursor(int column, int row) {
    view().set_monitor_byte(md::kCursorColumn, static_cast<std::uint8_t>(column));
    view().set_monitor_byte(md::kCursorRow, static_cast<std::uint8_t>(row));
  }
  std::vector<std::uint8_t> d8_writes_since(std::size_t mark) const {
    std::vector<std::uint8_t> out;
    for (const auto& w : ports_since(mark))
      if (w.port == console::kVideoControlPort) out.push_back(w.value);
    return out;
  }
  // What scroll_window_up sends for a 61-column window at screen column 10: to the row's
  // start, save, spaces to the edge, restore, and back to the cursor's column.
  static Bytes blank_row_bytes(int row_byte, int column_byte) {
    Bytes out = bytes({kEsc, 'Y', row_byte, 0x29, kEsc, 'j'});
    out.insert(out.end(), 61, ' ');
    for (int b : {kEsc, int{'k'}, kEsc, int{'Y'}, row_byte, column_byte})
      out.push_back(static_cast<std::uint8_t>(b));
    return out;
  }
  // Writes a row of text through the ROM at a 0-based absolute row.
  void rom_row(int row, char ch) {
    terminal().rom_put_string(std::string{char(kEsc), 'Y', char(row + 32), ' '});
    terminal().rom_put_string(std::string(80, ch));
  }
};

// One put_glyph set-up: the plane of each pass (-1: descriptor 0x70), the skip flag and mask.
struct GlyphCase {
  const char* name;
  int clear, set, inverse, glyph;
  std::uint8_t skip;
  std::uint16_t mask;
};

TEST_F(VideoTest, PutGlyphRunsEachPassOnItsPlaneWithThePortSetForIt) {
  const GlyphCase cases[] = {
      {"plain", -1, -1, -1, 0, 0, 0x0000},
      {"reverse mask", -1, -1, 1, 0, 0, 0xFFFF},
      {"even lines inverted", -1, -1, 1, 2, 0, 0x00FF},
      {"clear and set", 2, 1, -1, 0, 0, 0x0000},
      {"clear and set skipped", 2, 1, -1, 0, 1, 0x0000},
      {"skip flag any non-zero", 2, 1, -1, 0, 0x80, 0x0000},
  };
  constexpr int kRow = 7, kColumn = 33;
  constexpr std::uint8_t kAttribute = 0x15, kPortEntry = 0x7A, kLow = 0x0A;
  constexpr std::uint8_t kOld = 0xA5;  // what the cell's planes held before
  const std::uint16_t o = kRow * 2048 + kColumn;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 11; ++k) machine.video().plane(p)[o + k * 128] = kOld;
    set_descriptor(md::kClearPass, c.clear);
    set_descriptor(md::kSetPass, c.set);
    set_descriptor(md::kInversePass, c.inverse);
    set_descriptor(md::kGlyphPass, c.glyph);
    view().set_monitor_byte(md::kSkipFlag, c.skip);
    view().set_monitor_word(md::kGlyphMask, c.mask);
    view().set_monitor_byte(md::kAttribute, kAttribute);
    set_cursor(kColumn, kRow);
    machine.out(console::kVideoControlPort, kPortEntry);
    Planes before = snapshot();
    std::size_t ports = port_mark();

    video().put_glyph(0x41);

    // Pixel lines: each plane holds what its pass stored, or what it held.
    bool passes = c.skip == 0;
    for (int p = 0; p < 3; ++p) {
      for (int k = 0; k < 9; ++k) {
        auto m = static_cast<std::uint8_t>(k % 2 ? c.mask >> 8 : c.mask);
        std::uint8_t want = kOld;
        if (p == c.glyph)
          want = kGlyphA[k] ^ m;
        else if (p == c.inverse)
          want = static_cast<std::uint8_t>(kGlyphA[k] ^ ~m);
        else if (passes && p == c.set)
          want = 0xFF;
        else if (passes && p == c.clear)
          want = 0x00;
        EXPECT_EQ(plane_byte(p, o + k * 128), want) << "plane " << p << " line " << k;
      }
    }
    // Code and attribute; the store is made with all planes enabled (port high nibble zero).
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(plane_byte(p, o + 9 * 128), 0x41);
      EXPECT_EQ(plane_byte(p, o + 10 * 128), kAttribute | (c.mask >> 8 & 0x80));
    }
    // Nothing else in video memory changed.
    Planes after = snapshot();
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k <= 10; ++k) before[p][o + k * 128] = after[p][o + k * 128];
    EXPECT_TRUE(after == before);

    // Port writes: one per pass that runs, in the order clear, set, inverse, glyph; then the
    // low nibble alone and the value on entry.
    std::vector<std::uint8_t> want_ports;
    for (int p : {passes ? c.clear : -1, passes ? c.set : -1, c.inverse, c.glyph})
      if (p >= 0) want_ports.push_back(static_cast<std::uint8_t>((0x70 & ~(0x10 << p)) | kLow));
    want_ports.push_back(kLow);
    want_ports.push_back(kPortEntry);
    EXPECT_EQ(d8_writes_since(ports), want_ports);
    EXPECT_EQ(port_d8(), kPortEntry);
    EXPECT_EQ(view().monitor_byte(md::kCursorColumn), kColumn + 1);
    EXPECT_EQ(view().monitor_byte(md::kCursorRow), kRow);
  }
}

TEST_F(VideoTest, PutGlyphDrawsInTheTerminalsColours) {
  struct Case {
    int fg, bg;
    bool reverse;
    console::Cell want;
  };
  const Case cases[] = {
      {7, 0, false, {'A', 7, 0}},
      {2, 5, false, {'g', 2, 5}},
      {4, 1, false, {0xB0, 4, 1}},
      {1, 6, true, {0xC9, 6, 1}},
  };
  int column = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(column);
    terminal().set_background(static_cast<std::uint8_t>(c.bg));
    terminal().set_foreground(static_cast<std::uint8_t>(c.fg));
    if (c.reverse) terminal().rom_put_string("\033p");
    terminal().move_cursor(static_cast<std::uint8_t>(column + 1), 4);
    video().put_glyph(c.want.code);
    terminal().reverse_video_off();
    EXPECT_EQ(cell(4, column + 1), c.want);
    ++column;
  }
}

TEST_F(VideoTest, PutGlyphAdvancesTheColumnModulo256) {
  set_cursor(255, 3);
  video().put_glyph('x');
  EXPECT_EQ(view().monitor_byte(md::kCursorColumn), 0);
  EXPECT_EQ(view().monitor_byte(md::kCursorRow), 3);
}

// The glyph writer as its steps read, store by store through the bus, port write by port write.
void plain_put_glyph(test::ConsoleStack& s, std::uint8_t code) {
  console::MachineView& v = s.view();
  platform::VideoMemory& video = s.machine.video();
  const std::uint8_t c = v.monitor_byte(md::kCursorColumn), r = v.monitor_byte(md::kCursorRow);
  v.set_monitor_byte(md::kCursorColumn, static_cast<std::uint8_t>(c + 1));
  const auto o = static_cast<std::uint16_t>(r * 2048 + c);
  const std::uint8_t entry = v.port_in(console::kVideoControlPort), low = entry & 0x0F;
  const std::uint8_t* g = console::glyph_table.data() + code * 9;
  auto pass = [&](std::uint16_t field, auto line) {
    const console::PlaneDescriptor d = v.descriptor(field);
    if (d.port_value == kSkipped) return;
    v.port_out(console::kVideoControlPort, d.port_value | low);
    for (int k = 0; k < 9; ++k)
      video.store(d.segment, static_cast<std::uint16_t>(o + k * 128), line(k));
  };
  if (v.monitor_byte(md::kSkipFlag) == 0) {
    pass(md::kClearPass, [](int) { return std::uint8_t{0x00}; });
    pass(md::kSetPass, [](int) { return std::uint8_t{0xFF}; });
  }
  const std::uint8_t attribute = v.monitor_byte(md::kAttribute);
  const std::uint16_t mask = v.monitor_word(md::kGlyphMask);
  auto m = [&](int k) { return static_cast<std::uint8_t>(k % 2 ? mask >> 8 : mask); };
  pass(md::kInversePass, [&](int k) { return static_cast<std::uint8_t>(g[k] ^ ~m(k)); });
  pass(md::kGlyphPass, [&](int k) { return static_cast<std::uint8_t>(g[k] ^ m(k)); });
  v.port_out(console::kVideoControlPort, low);
  video.store(0xE000, static_cast<std::uint16_t>(o + 9 * 128), code);
  video.store(0xE000, static_cast<std::uint16_t>(o + 10 * 128),
              static_cast<std::uint8_t>(attribute | (mask >> 8 & 0x80)));
  v.port_out(console::kVideoControlPort, entry);
}

::testing::AssertionResult same_planes(const platform::VideoMemory& want,
                                       const platform::VideoMemory& got) {
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t* w = want.plane(p);
    const std::uint8_t* g = got.plane(p);
    const auto first = std::mismatch(w, w + platform::kPlaneSize, g).first - w;
    if (first != static_cast<std::ptrdiff_t>(platform::kPlaneSize))
      return ::testing::AssertionFailure() << "plane " << p << " differs first at " << first;
  }
  return ::testing::AssertionSuccess();
}

// The port writes the log holds, as (port, value) pairs.
std::vector<std::pair<int, int>> port_log(const platform::Machine& m) {
  std::vector<std::pair<int, int>> out;
  const std::size_t kept = std::min(m.port_write_count(), platform::Machine::kPortLogSize);
  for (std::size_t i = 0; i < kept; ++i)
    out.emplace_back(m.port_write(i).port, m.port_write(i).value);
  return out;
}

// put_glyph, put_glyphs and put_glyph_copies leave planes, port 0xD8, its log, the cursor and
// the changed rows as the plain writer does, whatever the passes (random port values and
// segments, or the terminal's colours), the skip flag, the mask, the position (the column
// wrapping at 256, cells past column 127 reaching the next scan line and so the code line,
// rows past the screen wrapping at 64 KiB) and what video memory held. Several draws go to
// one machine, so glyphs left to be stored later meet glyphs stored at once, and a draw may
// find the style as the one before left it.
TEST(VideoRuns, TheGlyphWriterStoresAsThePlainWriterDoes) {
  std::mt19937 random(8);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::uint16_t segments[] = {0xC000, 0xD000, 0xE000, 0x0000, 0xB000, 0xE800};
  const std::uint16_t passes[] = {md::kClearPass, md::kSetPass, md::kInversePass, md::kGlyphPass};
  int formed = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    test::ConsoleStack plain, fast;
    test::ConsoleStack* both[] = {&plain, &fast};
    std::vector<std::uint8_t> noise(platform::kPlaneSize);
    for (int p = 0; p < 3; ++p) {
      for (auto& b : noise) b = static_cast<std::uint8_t>(random());
      for (test::ConsoleStack* s : both)
        std::copy(noise.begin(), noise.end(), s->machine.video().plane(p));
    }
    for (test::ConsoleStack* s : both) {
      s->machine.clear_port_log();
      s->machine.video().take_dirty_rows();
    }
    for (int draw = 0; draw < 6; ++draw) {
      const bool colours = pick(2);
      const bool keep = pick(3) == 0;  // the style as the last draw left it
      std::uint8_t fields[4];
      std::uint16_t pass_segments[4];
      for (int i = 0; i < 4; ++i) {
        fields[i] = pick(4) == 0 ? kSkipped : static_cast<std::uint8_t>(random());
        pass_segments[i] = segments[pick(6)];
      }
      const auto fg = static_cast<std::uint8_t>(pick(8)), bg = static_cast<std::uint8_t>(pick(8));
      const auto skip = static_cast<std::uint8_t>(pick(3) == 0 ? pick(2) + 1 : 0);
      const auto mask = static_cast<std::uint16_t>(pick(3) == 0 ? random() : pick(2) ? 0 : 0xFFFF);
      const auto attribute = static_cast<std::uint8_t>(random());
      const auto control = static_cast<std::uint8_t>(pick(2) ? 0x70 | pick(16) : random());
      const auto column = static_cast<std::uint8_t>(pick(4) == 0 ? 100 + pick(156) : pick(80));
      const auto row = static_cast<std::uint8_t>(pick(4) == 0 ? pick(256) : pick(25));
      std::vector<std::uint8_t> codes(static_cast<std::size_t>(1 + pick(pick(2) ? 80 : 200)));
      for (auto& c : codes) c = static_cast<std::uint8_t>(random());
      const int how = pick(3);  // put_glyph, put_glyphs, put_glyph_copies
      if (how == 2) std::fill(codes.begin(), codes.end(), codes[0]);
      for (test::ConsoleStack* s : both) {
        console::MachineView& v = s->view();
        if (!keep && colours) {
          s->terminal().set_foreground(fg);
          s->terminal().set_background(bg);
        } else if (!keep) {
          for (int i = 0; i < 4; ++i) {
            v.set_monitor_byte(passes[i], fields[i]);
            v.set_monitor_word(static_cast<std::uint16_t>(passes[i] + 1), pass_segments[i]);
          }
          v.set_monitor_byte(md::kSkipFlag, skip);
          v.set_monitor_byte(md::kAttribute, attribute);
        }
        if (!keep) v.set_monitor_word(md::kGlyphMask, mask);
        v.set_monitor_byte(md::kCursorColumn, column);
        v.set_monitor_byte(md::kCursorRow, row);
        v.port_out(console::kVideoControlPort, control);
      }
      for (std::uint8_t code : codes) plain_put_glyph(plain, code);
      if (how == 0)
        for (std::uint8_t code : codes) fast.video().put_glyph(code);
      else if (how == 1)
        fast.video().put_glyphs(codes.data(), codes.size());
      else
        fast.video().put_glyph_copies(codes[0], codes.size());
      ASSERT_EQ(fast.view().monitor_byte(md::kCursorColumn),
                plain.view().monitor_byte(md::kCursorColumn));
      ASSERT_EQ(fast.port_d8(), control);
    }
    ASSERT_TRUE(same_planes(plain.machine.video(), fast.machine.video()));
    EXPECT_EQ(fast.machine.port_write_count(), plain.machine.port_write_count());
    ASSERT_TRUE(port_log(fast.machine) == port_log(plain.machine)) << "port writes";
    EXPECT_EQ(fast.machine.video().take_dirty_rows(), plain.machine.video().take_dirty_rows());
    ASSERT_TRUE(test::forms_match_bytes(fast.machine.video(), &formed));
  }
  EXPECT_GT(formed, 1000) << "cells left in forms";
}

TEST_F(VideoTest, FillCellsPaintsEveryScanLineOfTheRectangle) {
  for (int p = 0; p < 3; ++p) std::fill_n(machine.video().plane(p), platform::kPlaneSize, 0x5A);
  machine.out(console::kVideoControlPort, 0xF8);
  std::size_t ports = port_mark();

  video().fill_cells(1, 1, 80, 25, 5);

  EXPECT_EQ(d8_writes_since(ports), (std::vector<std::uint8_t>{0x78, 0xF8}));
  const std::uint8_t want[3] = {0xFF, 0x00, 0xFF};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t offset = 0; offset < platform::kPlaneSize; ++offset) {
      std::size_t slot = offset % 2048 / 128, column = offset % 128;
      bool painted = offset < 25 * 2048 && slot < 9 && column < 80;
      if (plane_byte(p, offset) != (painted ? want[p] : 0x5A)) {
        ADD_FAILURE() << "plane " << p << " offset " << offset;
        break;
      }
    }
  }
}

TEST_F(VideoTest, FillCellsStaysInsideItsRectangle) {
  video().fill_cells(3, 2, 5, 4, 10);  // colour bits above bit 2 do nothing: red
  for (int row = 1; row <= 5; ++row) {
    for (int column = 2; column <= 6; ++column) {
      bool inside = row >= 2 && row <= 4 && column >= 3 && column <= 5;
      EXPECT_EQ(cell(row, column), (console::Cell{0x20, 7, std::uint8_t(inside ? 2 : 0)}))
          << "row " << row << " column " << column;
    }
  }
}

TEST_F(VideoTest, ScrollRowsMovesOnlyTheWindowsColumnsAndNotTheCodeSlots) {
  for (int row = 0; row < 24; ++row) rom_row(row, static_cast<char>('a' + row));
  terminal().set_window(10, 10, 70, 15);
  Planes before = snapshot();
  std::size_t ports = port_mark();
  auto generation = machine.video().generation();

  video().scroll_rows(5, 4, 1);
  EXPECT_EQ(machine.video().generation(), generation);

  video().scroll_rows(9, 13, -1);  // screen rows 10..14 down onto 11..15
  EXPECT_TRUE(ports_since(ports).empty());
  for (int row = 9; row <= 16; ++row) {
    std::string want(80, static_cast<char>('a' + row - 1));
    if (row >= 11 && row <= 15) want.replace(9, 61, 61, static_cast<char>('a' + row - 2));
    EXPECT_EQ(row_codes(row), want) << "row " << row;
  }
  Planes after = snapshot();
  for (int p = 0; p < 3; ++p)
    for (int row = 0; row < 25; ++row)
      for (int slot = 9; slot < 16; ++slot)
        for (int column = 0; column < 128; ++column) {
          std::size_t offset = row * 2048 + slot * 128 + column;
          if (after[p][offset] != before[p][offset])
            ADD_FAILURE() << "slot " << slot << " moved in plane " << p << " row " << row;
        }
}

TEST_F(VideoTest, ScrollWindowUpMovesTheWindowAndBlanksTheCursorRow) {
  for (int row = 0; row < 24; ++row) rom_row(row, static_cast<char>('a' + row));
  terminal().set_window(10, 10, 70, 15);
  terminal().move_cursor(5, 6);  // screen row 15, column 14
  std::size_t mark = rom_mark();

  video().scroll_window_up();

  EXPECT_EQ(rom_since(mark), blank_row_bytes(0x2E, 0x2D));
  for (int row = 9; row <= 16; ++row) {
    std::string expected(80, static_cast<char>('a' + row - 1));
    if (row >= 10 && row <= 14) expected.replace(9, 61, 61, static_cast<char>('a' + row));
    if (row == 15) expected.replace(9, 61, 61, ' ');
    EXPECT_EQ(row_codes(row), expected) << "row " << row;
  }
  EXPECT_EQ(terminal().cursor_x(), 5);
  EXPECT_EQ(terminal().cursor_y(), 6);
}

TEST_F(VideoTest, ScrollWindowUpInOneRowOnlyBlanksIt) {
  for (int row = 0; row < 24; ++row) rom_row(row, static_cast<char>('a' + row));
  terminal().set_window(10, 12, 70, 12);
  terminal().move_cursor(5, 1);
  std::size_t mark = rom_mark();

  video().scroll_window_up();

  EXPECT_EQ(rom_since(mark), blank_row_bytes(0x2B, 0x2D));
  for (int row = 11; row <= 13; ++row) {
    std::string expected(80, static_cast<char>('a' + row - 1));
    if (row == 12) expected.replace(9, 61, 61, ' ');
    EXPECT_EQ(row_codes(row), expected) << "row " << row;
  }
}

TEST_F(VideoTest, ScrollWindowUpOnTheFullScreenDoesNothing) {
  for (int row = 0; row < 24; ++row) rom_row(row, static_cast<char>('a' + row));
  auto generation = machine.video().generation();
  std::size_t mark = rom_mark(), ports = port_mark();
  video().scroll_window_up();
  EXPECT_TRUE(rom_since(mark).empty());
  EXPECT_TRUE(ports_since(ports).empty());
  EXPECT_EQ(machine.video().generation(), generation);
}

}  // namespace

namespace {

// Glyphs left to be stored later cannot be told from glyphs stored at once: two machines do
// the same, one drawing with the plain writer and one with the glyph writer (its port log
// off). Between runs in random colours, masks, ports and places, bytes are stored, filled,
// moved and read; every read, the forms, what a front end reading forms would decode, and in
// the end all of video memory agree.
TEST(VideoRuns, DeferredGlyphsCannotBeToldFromStoredOnes) {
  std::mt19937 random(26);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  test::ConsoleStack eager, lazy;
  lazy.machine.set_port_log(false);
  test::ConsoleStack* both[] = {&eager, &lazy};
  const std::uint16_t segments[] = {0xC000, 0xD000, 0xE000, 0xB000};
  auto offset_near_screen = [&] {
    return static_cast<std::uint16_t>(pick(27) * 2048 + pick(16) * 128 + pick(128));
  };
  int deferred_seen = 0;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int kind = pick(11);
    if (kind < 5) {  // a run
      const auto fg = static_cast<std::uint8_t>(pick(8)), bg = static_cast<std::uint8_t>(pick(8));
      const auto mask = static_cast<std::uint16_t>(pick(6) == 0 ? random() : pick(4) ? 0 : 0xFFFF);
      const auto row = static_cast<std::uint8_t>(pick(27));
      const auto column = static_cast<std::uint8_t>(pick(4) == 0 ? 70 + pick(50) : pick(80));
      const int room = 128 - column;
      std::vector<std::uint8_t> codes(static_cast<std::size_t>(1 + pick(std::min(room, 90))));
      for (auto& c : codes) c = static_cast<std::uint8_t>(random());
      const bool same = pick(4) == 0;
      for (test::ConsoleStack* s : both) {
        s->terminal().set_foreground(fg);
        s->terminal().set_background(bg);
        s->view().set_monitor_word(md::kGlyphMask, mask);
        s->view().set_monitor_byte(md::kCursorColumn, column);
        s->view().set_monitor_byte(md::kCursorRow, row);
      }
      for (std::size_t i = 0; i < codes.size(); ++i) plain_put_glyph(eager, codes[same ? 0 : i]);
      if (same)
        lazy.video().put_glyph_copies(codes[0], codes.size());
      else
        lazy.video().put_glyphs(codes.data(), codes.size());
    } else if (kind == 5) {  // a byte stored
      const std::uint16_t segment = segments[pick(4)], offset = offset_near_screen();
      const auto value = static_cast<std::uint8_t>(random());
      for (test::ConsoleStack* s : both) s->machine.write8(segment, offset, value);
    } else if (kind == 6) {  // a byte read
      const std::uint16_t segment = segments[pick(4)], offset = offset_near_screen();
      ASSERT_EQ(lazy.machine.read8(segment, offset), eager.machine.read8(segment, offset));
    } else if (kind == 7) {  // a fill or a move, of a few bytes or of whole rows (a clear)
      const bool rows = pick(4) == 0;
      const std::uint16_t segment = segments[pick(4)];
      const auto offset = rows ? static_cast<std::uint16_t>(pick(25) * 2048) : offset_near_screen();
      const auto count = static_cast<std::uint16_t>(rows ? 2048 * (1 + pick(3)) : 1 + pick(300));
      const auto from = static_cast<std::uint16_t>(offset + (pick(2) ? 2048 : -128));
      const auto value = static_cast<std::uint8_t>(random());
      const bool fill = pick(2);
      for (test::ConsoleStack* s : both) {
        if (fill)
          s->machine.video().fill(segment, offset, count, value);
        else
          s->machine.video().move(segment, offset, from, count);
      }
    } else if (kind == 8) {  // the port
      const auto control = static_cast<std::uint8_t>(pick(2) ? 0x70 | pick(16) : random());
      for (test::ConsoleStack* s : both) s->machine.out(console::kVideoControlPort, control);
    } else if (kind == 9) {  // the ROM's erase to the end of a row, its clear or its scroll
      const auto column = static_cast<std::uint8_t>(pick(80));
      const int how = pick(16);  // 0 and 1: clear, 2: a line feed on row 23 or 24, else erase
      const auto row = static_cast<std::uint8_t>(how == 2 ? 23 + pick(2) : pick(25));
      const auto background = static_cast<std::uint8_t>(pick(8));
      for (test::ConsoleStack* s : both) {
        s->terminal().set_background(background);
        s->view().set_monitor_byte(md::kCursorColumn, column);
        s->view().set_monitor_byte(md::kCursorRow, row);
        if (how == 2) {
          s->machine.rom().rom_put_char(10);
          continue;
        }
        s->machine.rom().rom_put_char(0x1B);
        s->machine.rom().rom_put_char(how < 2 ? 'E' : 'K');
      }
    } else {  // what a front end reading forms would see
      const platform::VideoMemory& video = std::as_const(lazy.machine).video();
      const console::VideoPlanes stored = video.planes_as_stored();
      for (int cell = 0; cell < 2000; ++cell) {
        const platform::CellForm form = video.forms()[cell];
        deferred_seen += video.glyph_cells().deferred(cell);
        const console::Cell seen = form != platform::kNoForm
                                       ? lazy.reader.decode_form(form)
                                       : lazy.reader.decode_cell(stored, cell / 80, cell % 80);
        ASSERT_EQ(seen, eager.cell(cell / 80 + 1, cell % 80 + 1)) << "cell " << cell;
      }
    }
  }
  EXPECT_GT(deferred_seen, 10000) << "cells seen while their glyphs were deferred";
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t* want = std::as_const(eager.machine).video().plane(p);
    const std::uint8_t* got = std::as_const(lazy.machine).video().plane(p);
    const auto first = std::mismatch(want, want + platform::kPlaneSize, got).first - want;
    ASSERT_EQ(first, static_cast<std::ptrdiff_t>(platform::kPlaneSize))
        << "plane " << p << " differs first at offset " << first;
  }
  EXPECT_TRUE(test::forms_match_bytes(std::as_const(lazy.machine).video()));
}

}  // namespace
