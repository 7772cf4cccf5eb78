// The ROM console: its sequences, the cursor in monitor data, the fields it keeps for the
// console's glyph writer, and what it draws.
#include "platform/rom_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "test_host.h"

namespace {

namespace md = platform::monitor;
using platform::kPlaneSegments;

constexpr std::uint16_t cell(int row, int column, int line) {
  return static_cast<std::uint16_t>(row * 2048 + line * 128 + column);
}

// A font of a few glyphs with set and clear pixels on every line; the rest stay blank.
std::array<std::uint8_t, 256 * 9> small_font() {
  std::array<std::uint8_t, 256 * 9> font{};
  const std::uint8_t a[9] = {0x00, 0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00};
  const std::uint8_t x[9] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81, 0x00};
  const std::uint8_t bar[9] = {0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0};
  for (int k = 0; k < 9; ++k) {
    font['A' * 9 + k] = a[k];
    font['X' * 9 + k] = x[k];
    font['#' * 9 + k] = bar[k];
    font[0xDB * 9 + k] = 0xFF;
  }
  return font;
}

struct Rom : ::testing::Test {
  std::array<std::uint8_t, 256 * 9> font = small_font();
  test::TestMachine t{font.data()};
  platform::Machine& m = t.machine;
  platform::RomConsole& rom = m.rom();

  void send(const std::string& bytes) {
    for (char c : bytes) rom.rom_put_char(static_cast<std::uint8_t>(c));
  }
  void go(int row, int column) { send({'\x1b', 'Y', char(row + 32), char(column + 32)}); }
  std::uint8_t field(std::uint16_t offset) const { return m.monitor_data().read8(offset); }
  int row() const { return field(md::kCursorRow); }
  int column() const { return field(md::kCursorColumn); }
  // The colour of a pixel: bit p from plane p.
  int colour(int row, int column, int line, int x) const {
    int c = 0;
    for (int p = 0; p < 3; ++p)
      if (m.video().plane(p)[cell(row, column, line)] & (0x80 >> x)) c |= 1 << p;
    return c;
  }
  // Checks that the cell shows glyph code in fg on bg; "" when it does.
  std::string shows(int row, int column, std::uint8_t code, int fg, int bg) const {
    for (int k = 0; k < 9; ++k)
      for (int x = 0; x < 8; ++x) {
        int want = (font[code * 9 + k] & (0x80 >> x)) ? fg : bg;
        if (colour(row, column, k, x) != want)
          return "line " + std::to_string(k) + " pixel " + std::to_string(x) + " is " +
                 std::to_string(colour(row, column, k, x)) + ", want " + std::to_string(want);
      }
    return "";
  }
  // Whether every pixel line of columns first..last of a row is colour.
  bool solid(int row, int first, int last, int colour) const {
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < 9; ++k)
        for (int c = first; c <= last; ++c)
          if (m.video().plane(p)[cell(row, c, k)] != ((colour >> p) & 1 ? 0xFF : 0x00))
            return false;
    return true;
  }
};

TEST_F(Rom, PowerOnState) {
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(column(), 0);
  EXPECT_EQ(field(md::kForeground), 7);
  EXPECT_EQ(field(md::kBackground), 0);
  EXPECT_EQ(field(md::kAttribute), 0x07);
  EXPECT_EQ(field(md::kSkipFlag), 0);
  EXPECT_EQ(m.monitor_data().read16(md::kGlyphMask), 0);
  EXPECT_EQ(field(md::kGlyphPass), 0x00) << "white: all three planes in the glyph pass";
  for (auto pass : {md::kClearPass, md::kSetPass, md::kInversePass}) EXPECT_EQ(field(pass), 0x70);
  EXPECT_TRUE(solid(0, 0, 79, 0));
  EXPECT_TRUE(solid(24, 0, 79, 0));
  EXPECT_EQ(m.in(0xD8), 0x70);
  EXPECT_FALSE(rom.line_25_enabled());
  EXPECT_FALSE(rom.reverse_video());
  EXPECT_EQ(rom.cursor_shape(), platform::CursorShape::block);
}

TEST_F(Rom, ColoursSetPlaneDescriptorsAndAttribute) {
  struct Pass {
    std::uint8_t port;
    std::uint16_t segment;  // ignored when port is 0x70
  };
  struct Case {
    char f, b;  // as sent after ESC m
    int fg, bg;
    Pass clear, set, glyph, inverse;
  };
  const Pass none{0x70, 0};
  const Case cases[] = {
      {'7', '0', 7, 0, none, none, {0x00, 0xC000}, none},
      {'0', '7', 0, 7, none, none, none, {0x00, 0xC000}},
      {'1', '4', 1, 4, {0x50, 0xD000}, none, {0x60, 0xC000}, {0x30, 0xE000}},
      {'5', '3', 5, 3, none, {0x60, 0xC000}, {0x30, 0xE000}, {0x50, 0xD000}},
      {'6', '6', 6, 6, {0x60, 0xC000}, {0x10, 0xD000}, none, none},
      {'4', '2', 4, 2, {0x60, 0xC000}, none, {0x30, 0xE000}, {0x50, 0xD000}},
      {'9', '8', 1, 0, {0x10, 0xD000}, none, {0x60, 0xC000}, none},  // low 3 bits count
  };
  for (const Case& c : cases) {
    send({'\x1b', 'm', c.f, c.b});
    SCOPED_TRACE(std::string("ESC m ") + c.f + c.b);
    EXPECT_EQ(field(md::kForeground), c.fg);
    EXPECT_EQ(field(md::kBackground), c.bg);
    EXPECT_EQ(field(md::kAttribute), c.bg << 4 | c.fg);
    const std::pair<std::uint16_t, Pass> passes[] = {{md::kClearPass, c.clear},
                                                     {md::kSetPass, c.set},
                                                     {md::kGlyphPass, c.glyph},
                                                     {md::kInversePass, c.inverse}};
    for (auto [offset, want] : passes) {
      EXPECT_EQ(field(offset), want.port) << "descriptor at " << std::hex << offset;
      if (want.port != 0x70) {
        EXPECT_EQ(m.monitor_data().read16(offset + 1), want.segment) << std::hex << offset;
      }
    }
  }
  send("\x1bp");
  EXPECT_TRUE(rom.reverse_video());
  EXPECT_EQ(m.monitor_data().read16(md::kGlyphMask), 0xFFFF);
  send("\x1bq");
  EXPECT_EQ(m.monitor_data().read16(md::kGlyphMask), 0x0000);
}

// The console's glyph writer, step by step over the bus, as the monitor data drive it.
void console_put_glyph(platform::Machine& m, const std::uint8_t* font, std::uint8_t code) {
  std::uint16_t seg = m.read16(0, md::kSegmentPointer);
  std::uint8_t c = m.read8(seg, md::kCursorColumn), r = m.read8(seg, md::kCursorRow);
  m.write8(seg, md::kCursorColumn, static_cast<std::uint8_t>(c + 1));
  std::uint16_t o = static_cast<std::uint16_t>(r * 2048 + c);
  std::uint8_t s = m.in(0xD8), low = s & 0x0F;
  const std::uint8_t* g = font + code * 9;
  auto pass = [&](std::uint16_t d, auto value) {
    std::uint8_t port = m.read8(seg, d);
    if (port == 0x70) return;
    m.out(0xD8, port | low);
    std::uint16_t target = m.read16(seg, d + 1);
    for (int k = 0; k < 9; ++k) m.write8(target, o + k * 128, value(k));
  };
  if (m.read8(seg, md::kSkipFlag) == 0) {
    pass(md::kClearPass, [](int) { return std::uint8_t{0}; });
    pass(md::kSetPass, [](int) { return std::uint8_t{0xFF}; });
  }
  std::uint8_t a = m.read8(seg, md::kAttribute);
  std::uint16_t mask = m.read16(seg, md::kGlyphMask);
  std::uint8_t ml = mask & 0xFF, mh = mask >> 8;
  pass(md::kInversePass, [&](int k) { return std::uint8_t(g[k] ^ ~(k % 2 ? mh : ml)); });
  pass(md::kGlyphPass, [&](int k) { return std::uint8_t(g[k] ^ (k % 2 ? mh : ml)); });
  m.out(0xD8, low);
  m.write8(0xE000, o + 9 * 128, code);
  m.write8(0xE000, o + 10 * 128, a | (mh & 0x80));
  m.out(0xD8, s);
}

// For every colour pair, in normal and reverse video, the console's glyph writer draws
// the right colours from the ROM's fields, and the ROM draws exactly the same bytes.
TEST_F(Rom, GlyphsInEveryColourPairMatchTheConsolesGlyphWriter) {
  m.out(0xD8, 0x78);  // as the console sets it
  for (int reverse = 0; reverse < 2; ++reverse)
    for (int fg = 0; fg < 8; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        SCOPED_TRACE("fg " + std::to_string(fg) + " bg " + std::to_string(bg) +
                     (reverse ? " reverse" : ""));
        // Leave something under both cells that every pass must replace.
        for (int p = 0; p < 3; ++p)
          for (int k = 0; k < 9; ++k)
            m.video().plane(p)[cell(3, 10, k)] = m.video().plane(p)[cell(3, 11, k)] = 0x5A;
        send(reverse ? "\x1bp" : "\x1bq");
        send({'\x1b', 'm', char('0' + fg), char('0' + bg)});
        go(3, 10);
        send("#");
        EXPECT_EQ(column(), 11);
        console_put_glyph(m, font.data(), '#');
        EXPECT_EQ(column(), 12);
        int shown_fg = reverse ? bg : fg, shown_bg = reverse ? fg : bg;
        EXPECT_EQ(shows(3, 10, '#', shown_fg, shown_bg), "");
        for (int p = 0; p < 3; ++p)
          for (int k = 0; k <= 10; ++k)
            ASSERT_EQ(m.video().plane(p)[cell(3, 10, k)], m.video().plane(p)[cell(3, 11, k)])
                << "plane " << p << " slot " << k;
        EXPECT_EQ(m.video().plane(2)[cell(3, 10, 9)], '#');
        EXPECT_EQ(m.video().plane(2)[cell(3, 10, 10)], (bg << 4 | fg) | (reverse ? 0x80 : 0));
        EXPECT_EQ(m.in(0xD8), 0x78);
      }
}

TEST_F(Rom, CursorMovesAndMonitorDataCursor) {
  struct Case {
    int row, column;  // start
    std::string bytes;
    int want_row, want_column;
  };
  const Case cases[] = {
      {0, 0, "\x1bY%*", 5, 10},
      {4, 4, "\x1bY9 ", 4, 4},     // row 25: off the screen, ignored
      {4, 4, "\x1bY p", 4, 4},     // column 80: ignored
      {4, 4, "\x1bY\x1f ", 4, 4},  // below 32
      {2, 0, "\b", 2, 0},          // back at the left edge
      {2, 5, "\b", 2, 4},          //
      {2, 0, "\t", 2, 8},          // tab stops every 8 columns
      {2, 8, "\t", 2, 16},         //
      {2, 75, "\t", 2, 79},        // no further than the last column
      {2, 40, "\r", 2, 0},         //
      {2, 40, "\n", 3, 40},        //
      {2, 0,
       "\x1b"
       "D",
       2, 0},  // left within the line
      {2, 79,
       "\x1b"
       "C",
       2, 79},  // right within the line
      {2, 6,
       "\x1b"
       "D\x1b"
       "D\x1b"
       "C",
       2, 5},
      {2, 6,
       "\x1bj\x1bY0:\x1b"
       "C\x1bk",
       2, 6},                 // save, move, restore
      {2, 6, "AX", 2, 8},     // glyphs advance
      {2, 79, "A", 2, 80},    // after the last column ...
      {2, 79, "AX", 3, 1},    // ... the next glyph wraps first
      {2, 80, "\b", 2, 79},   //
      {2, 6, "\x1bZ", 2, 6},  // unknown sequence
      {2, 6, "\x1bm70\x1bq\x1bx?\x1by4\x07", 2, 6},
  };
  for (const Case& c : cases) {
    // The cursor is whatever the monitor data hold, as the glyph writer leaves it.
    m.monitor_data().write8(md::kCursorRow, static_cast<std::uint8_t>(c.row));
    m.monitor_data().write8(md::kCursorColumn, static_cast<std::uint8_t>(c.column));
    send(c.bytes);
    EXPECT_EQ(row(), c.want_row) << testing::PrintToString(c.bytes);
    EXPECT_EQ(column(), c.want_column) << testing::PrintToString(c.bytes);
    EXPECT_EQ(rom.shown_row(), c.want_row);
    EXPECT_EQ(rom.shown_column(), c.want_column);
  }
  EXPECT_EQ(t.host.bells, 1);
}

TEST_F(Rom, GlyphGoesWhereMonitorDataPutTheCursor) {
  go(1, 1);
  m.monitor_data().write8(md::kCursorColumn, 30);  // the console's glyph writer moved it
  send("A");
  EXPECT_EQ(shows(1, 30, 'A', 7, 0), "");
  EXPECT_TRUE(solid(1, 1, 1, 0));
  EXPECT_EQ(rom.shown_column(), 31);
  send(
      "\x1bY!o\x7f"
      "X");  // wrap from column 79 to the next row
  EXPECT_EQ(shows(1, 79, 0x7F, 7, 0), "");
  EXPECT_EQ(shows(2, 0, 'X', 7, 0), "");
}

TEST_F(Rom, ModesAndUnknownSequences) {
  send("\x1bx1");
  EXPECT_TRUE(rom.line_25_enabled());
  send("\x1by1\x1by4");
  EXPECT_FALSE(rom.line_25_enabled());
  EXPECT_EQ(rom.cursor_shape(), platform::CursorShape::underline);
  send("\x1bx4\x1bx?");
  EXPECT_EQ(rom.cursor_shape(), platform::CursorShape::block);
  EXPECT_TRUE(rom.mode_q());
  send("\x1by?");
  EXPECT_FALSE(rom.mode_q());
  // ESC and its letter go; the next byte is text again. ESC x with an unknown mode likewise.
  send("\x1bZA\x1bx7X");
  EXPECT_EQ(shows(0, 0, 'A', 7, 0), "");
  EXPECT_EQ(shows(0, 1, 'X', 7, 0), "");
  EXPECT_EQ(column(), 2);
  EXPECT_FALSE(rom.line_25_enabled());
}

TEST_F(Rom, ClearDisplayKeepsLine25AndHomes) {
  send("\x1bx1");
  go(24, 3);
  send("A");
  go(0, 0);
  send("XX");
  go(12, 40);
  send(
      "\x1bm52\x1b"
      "E");
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(column(), 0);
  for (int r = 0; r < 24; ++r) EXPECT_TRUE(solid(r, 0, 79, 2)) << "row " << r;
  EXPECT_EQ(shows(24, 3, 'A', 7, 0), "") << "line 25 is left";
  EXPECT_EQ(m.video().plane(2)[cell(0, 1, 9)], 'X') << "code bytes stay";
}

TEST_F(Rom, EraseToEndOfLineInBackgroundColour) {
  go(24, 70);
  send("AAAAAAAAAA");  // columns 70..79
  go(24, 69);
  send("X");                    // column 69
  send("\x1bm21\x1bY8F\x1bK");  // row 24, column 38
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(column(), 38);
  EXPECT_TRUE(solid(24, 38, 79, 1));
  EXPECT_TRUE(solid(24, 0, 37, 0));
  send("\x1bY8o\x1bK");  // column 79 only
  EXPECT_TRUE(solid(24, 79, 79, 1));
  m.monitor_data().write8(md::kCursorColumn, 80);
  send("\x1bK");  // past the last column: nothing
  EXPECT_TRUE(solid(23, 0, 79, 0));
}

TEST_F(Rom, LineFeedScrollsAtTheBottomRow) {
  // Without line 25 the bottom row is row 24 (0-based 23); line 25 stays.
  go(1, 0);
  send("A");
  go(23, 5);
  send("X");
  go(24, 0);
  send("#");
  send("\x1bm03\x1bY7\x25\n");  // row 23, background 3
  EXPECT_EQ(row(), 23);
  EXPECT_EQ(column(), 5);
  EXPECT_EQ(shows(0, 0, 'A', 7, 0), "");
  EXPECT_EQ(shows(22, 5, 'X', 7, 0), "");
  EXPECT_TRUE(solid(23, 0, 79, 3));
  EXPECT_EQ(shows(24, 0, '#', 7, 0), "");
  EXPECT_EQ(m.video().plane(2)[cell(22, 5, 9)], 0) << "code bytes do not move";

  // Line 25 below the region: a line feed there does nothing.
  send("\x1bY8 \n");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(shows(24, 0, '#', 7, 0), "");

  // With line 25 on, it scrolls too; a glyph past the last column wraps and scrolls.
  send("\x1bx1\x1bm70\x1bY8oXA");
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(column(), 1);
  EXPECT_EQ(shows(23, 0, '#', 7, 0), "");
  EXPECT_EQ(shows(23, 79, 'X', 7, 0), "");
  EXPECT_EQ(shows(24, 0, 'A', 7, 0), "");
  EXPECT_TRUE(solid(24, 1, 79, 0));
}

TEST_F(Rom, LogKeepsTheLatestBytesWithoutGrowing) {
  send("\x1bY  hi");
  EXPECT_EQ(rom.log(), "\x1bY  hi");
  rom.clear_log();
  EXPECT_EQ(rom.log(), "");
  send("\x1bj");
  const char* storage = rom.log().data();
  constexpr std::size_t kCap = platform::RomConsole::kLogCapacity;
  for (std::size_t i = 0; i < kCap / 2; ++i) send("\x1bj");  // cheap: saves the cursor
  send("\x1bk");
  EXPECT_LE(rom.log().size(), kCap);
  EXPECT_GE(rom.log().size(), kCap / 2);
  EXPECT_TRUE(rom.log().ends_with("\x1bj\x1bk"));
  EXPECT_EQ(rom.log().data(), storage) << "the log's storage was replaced";
}

TEST_F(Rom, LogCapacityCanBeCutOrTurnedOff) {
  send("old");
  for (std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{8}}) {
    rom.set_log_capacity(capacity);
    EXPECT_EQ(rom.log_capacity(), capacity);
    EXPECT_EQ(rom.log(), "") << "setting the capacity empties the log";
    send("\x1bj");
    const char* storage = rom.log().data();
    std::string sent = "\x1bj";
    for (int i = 0; i < 20; ++i) sent += "\x1bj";
    sent += "\x1bk";
    send(sent.substr(2));
    EXPECT_LE(rom.log().size(), capacity);
    EXPECT_GE(rom.log().size(), capacity / 2);
    EXPECT_FALSE(rom.log().empty());
    EXPECT_TRUE(sent.ends_with(rom.log())) << "the latest bytes, capacity " << capacity;
    EXPECT_EQ(rom.log().data(), storage) << "storage replaced, capacity " << capacity;
  }
  rom.set_log_capacity(0);
  go(3, 4);
  send("A");
  EXPECT_EQ(rom.log(), "");
  EXPECT_EQ(shows(3, 4, 'A', 7, 0), "") << "the console works without its log";
  EXPECT_EQ(column(), 5);
}

// A string handed over at once (where a whole ESC Y is taken in one step) leaves what its
// bytes one at a time leave: the log, the cursor, the cursor shown, the parser and the planes.
TEST(RomStrings, TakenAsTheirBytesOneAtATime) {
  const std::array<std::uint8_t, 256 * 9> font = small_font();
  const std::string strings[] = {
      "\x1bY%*A",                   // a placing, then a glyph where it put the cursor
      "AX\x1bY!#X\x1bY\"\"",        // placings after glyphs, twice
      "\x1bY9 A",                   // row 25: ignored
      "\x1bY p#",                   // column 80: ignored
      "\x1b\x1bY!!A",               // ESC ESC: the second escape begins no placing
      "\x1bm\x1bY1",                // ESC Y as the colours of ESC m, then "1"
      "\x1bY!",                     // a placing cut short: its column comes with the next string
      "\"#\x1bY#$",                 //
      "\x1bx1\x1bY8 line 25\x1bK",  //
      "\x1bj\x1bY0:\x1bk\x1bY",     // a placing cut short at the end
      "$%X",
      "\x1bm\x1bY12",  // ESC Y as the colours of ESC m, whole
      "\x1bY\x1bY!!",  // ESC Y as the row and column of a placing
  };
  // The same strings with every whole ESC Y in them handed over as one placing.
  const auto by_placings = [](platform::RomConsole& rom, const std::string& bytes) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
      if (i + 4 <= bytes.size() && b[i] == 0x1b && b[i + 1] == 'Y') {
        rom.rom_put_esc_y(b[i + 2], b[i + 3]);
        i += 4;
      } else {
        rom.rom_put_char(b[i++]);
      }
    }
  };
  for (std::size_t capacity : {platform::RomConsole::kLogCapacity, std::size_t{5}, std::size_t{7},
                               std::size_t{3}, std::size_t{0}}) {
    test::TestMachine by_byte{font.data()}, by_string{font.data()}, by_placing{font.data()};
    by_byte.machine.rom().set_log_capacity(capacity);
    by_string.machine.rom().set_log_capacity(capacity);
    by_placing.machine.rom().set_log_capacity(capacity);
    for (const std::string& bytes : strings) {
      for (char c : bytes) by_byte.machine.rom().rom_put_char(static_cast<std::uint8_t>(c));
      by_string.machine.rom().rom_put_chars(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size());
      by_placings(by_placing.machine.rom(), bytes);
      const platform::RomConsole& a = by_byte.machine.rom();
      const auto at = [](const platform::Machine& m, std::uint16_t field) {
        return m.monitor_data().read8(field);
      };
      for (const test::TestMachine* other : {&by_string, &by_placing}) {
        const platform::RomConsole& b = other->machine.rom();
        SCOPED_TRACE(testing::PrintToString(bytes) + " log capacity " + std::to_string(capacity) +
                     (other == &by_string ? " as a string" : " by placings"));
        EXPECT_EQ(b.log(), a.log());
        EXPECT_EQ(at(other->machine, md::kCursorRow), at(by_byte.machine, md::kCursorRow));
        EXPECT_EQ(at(other->machine, md::kCursorColumn), at(by_byte.machine, md::kCursorColumn));
        EXPECT_EQ(b.shown_row(), a.shown_row());
        EXPECT_EQ(b.shown_column(), a.shown_column());
        EXPECT_EQ(b.line_25_enabled(), a.line_25_enabled());
        EXPECT_EQ(at(other->machine, md::kForeground), at(by_byte.machine, md::kForeground));
        EXPECT_EQ(at(other->machine, md::kBackground), at(by_byte.machine, md::kBackground));
        for (int p = 0; p < 3; ++p)
          EXPECT_EQ(0, std::memcmp(other->machine.video().plane(p),
                                   by_byte.machine.video().plane(p), platform::kPlaneSize))
              << "plane " << p;
      }
    }
  }
}

}  // namespace
