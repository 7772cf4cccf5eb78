// The window model and the bytes each terminal operation sends to the ROM console.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console_fixture.h"

namespace {

using test::Bytes;
using test::bytes;

namespace md = platform::monitor;

constexpr int kEsc = 0x1B;

// Each test compares two records of an operation: the bytes the ROM console received, captured by
// sent_by, and the cursor bytes in the monitor data. Window and box coordinates passed to the
// terminal count from 1, while monitor_cursor and rom_text count from 0, so expected values often
// differ by one.
class TerminalTest : public test::ConsoleTest {
 protected:
  // The bytes that one action sends to the ROM console.
  Bytes sent_by(const std::function<void()>& action) {
    // The mark is taken before the action runs, so bytes sent by earlier set-up calls stay out of
    // the result.
    std::size_t mark = rom_mark();
    action();
    return rom_since(mark);
  }
  // The monitor data's cursor as a 0-based (column, row) pair.
  std::pair<int, int> monitor_cursor() {
    return {view().monitor_byte(md::kCursorColumn), view().monitor_byte(md::kCursorRow)};
  }
  // Writes text through the ROM at a 0-based absolute row, from column 0.
  void rom_text(int row, std::string_view text) {
    // ESC Y takes the row first, then the column, each with 32 added. Row 24 goes out as 56
    // (0x38), and the final space is 32, which is column 0.
    terminal().rom_put_string(std::string{char(kEsc), 'Y', char(row + 32), ' '});
    terminal().rom_put_string(text);
  }
};

// Corners are 1-based and inclusive. The box test reuses the struct for corners that count from
// the window's own corner instead of the screen's.
struct WindowCase {
  int c1, r1, c2, r2;
};

TEST_F(TerminalTest, SetWindowRejectsBadCornersAndChangesNothing) {
  const WindowCase rejected[] = {
      {5, 3, 5, 10},   // one column wide
      {10, 3, 5, 10},  // columns reversed
      {0, 1, 80, 25}, {1, 1, 81, 25}, {1, 0, 80, 25},
      {1, 1, 80, 26}, {5, 4, 10, 3},  // rows reversed
  };
  // A valid, smaller window is set first so that a rejected call which changed anything would
  // show.
  terminal().set_window(2, 3, 40, 12);
  for (const auto& w : rejected) {
    SCOPED_TRACE(testing::Message() << w.c1 << "," << w.r1 << "," << w.c2 << "," << w.r2);
    EXPECT_TRUE(sent_by([&] { terminal().set_window(w.c1, w.r1, w.c2, w.r2); }).empty());
    // A corner word holds the 0-based row in its high byte and the 0-based column in its low byte.
    // Column 2, row 3 gives 0x0201, and column 40, row 12 gives 0x0B27.
    EXPECT_EQ(terminal().window_min.word(), 0x0201);
    EXPECT_EQ(terminal().window_max.word(), 0x0B27);
    EXPECT_FALSE(terminal().window_is_full);
  }
}

TEST_F(TerminalTest, SetWindowStoresCornersAndHomesTheCursor) {
  struct Case {
    WindowCase w;
    std::uint16_t min, max;
    bool full;
    Bytes sent;
  };
  // A window may be one row high but not one column wide. Only the window that reaches row 25
  // counts as full; 80 by 24 does not. The bytes home the cursor to the window's corner: row 10 is
  // 9 + 32 = 0x29.
  const Case cases[] = {
      {{10, 10, 70, 15}, 0x0909, 0x0E45, false, bytes({kEsc, 'Y', 0x29, 0x29})},
      {{1, 1, 80, 24}, 0x0000, 0x174F, false, bytes({kEsc, 'Y', 0x20, 0x20})},
      {{5, 3, 6, 3}, 0x0204, 0x0205, false, bytes({kEsc, 'Y', 0x22, 0x24})},  // one row high
      {{1, 1, 80, 25}, 0x0000, 0x184F, true, bytes({kEsc, 'Y', 0x20, 0x20})},
  };
  // The cases run on one terminal with no reset between them. Corners are therefore absolute
  // screen positions: the second window is larger than the first and still gets its full size.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w.c1 << "," << c.w.r1 << "," << c.w.c2 << "," << c.w.r2);
    EXPECT_EQ(sent_by([&] { terminal().set_window(c.w.c1, c.w.r1, c.w.c2, c.w.r2); }), c.sent);
    EXPECT_EQ(terminal().window_min.word(), c.min);
    EXPECT_EQ(terminal().window_max.word(), c.max);
    EXPECT_EQ(terminal().window_is_full, c.full);
    EXPECT_EQ(terminal().cursor_x(), 1);
    EXPECT_EQ(terminal().cursor_y(), 1);
  }
}

TEST_F(TerminalTest, MoveCursorSendsEscYInsideTheWindowAndIgnoresTheRest) {
  EXPECT_EQ(sent_by([&] { terminal().move_cursor(1, 1); }), bytes({kEsc, 'Y', 0x20, 0x20}));
  // Row 25 is 24 + 32 = 0x38 and column 80 is 79 + 32 = 0x6F. The row is accepted here without
  // enable_line_25 having been called.
  EXPECT_EQ(sent_by([&] { terminal().move_cursor(80, 25); }), bytes({kEsc, 'Y', 0x38, 0x6F}));
  EXPECT_TRUE(sent_by([&] { terminal().move_cursor(81, 1); }).empty());

  terminal().set_window(10, 10, 70, 15);  // 61 columns, 6 rows
  terminal().move_cursor(3, 2);
  struct Case {
    int column, row;
    Bytes sent;  // empty: ignored
  };
  // Valid positions run from 1 to 61 and from 1 to 6. The absolute position adds the window's
  // 0-based corner: window row 6 is 9 + 5 = 14, sent as 14 + 32 = 0x2E.
  const Case cases[] = {
      {0, 5, {}},
      {5, 0, {}},
      {62, 1, {}},
      {1, 7, {}},
      {61, 1, bytes({kEsc, 'Y', 0x29, 0x65})},  // last column: absolute column 69
      {1, 6, bytes({kEsc, 'Y', 0x2E, 0x29})},   // last row: absolute row 14
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
    // Read again for each case, because an accepted move changes the position that a later ignored
    // one must keep.
    auto before = monitor_cursor();
    EXPECT_EQ(sent_by([&] { terminal().move_cursor(c.column, c.row); }), c.sent);
    if (c.sent.empty()) {
      EXPECT_EQ(monitor_cursor(), before);
    } else {
      EXPECT_EQ(terminal().cursor_x(), c.column);
      EXPECT_EQ(terminal().cursor_y(), c.row);
    }
  }
}

TEST_F(TerminalTest, CursorPositionIsRelativeToTheWindowAndNotClamped) {
  terminal().set_window(10, 10, 70, 15);
  terminal().move_cursor(61, 3);
  video().put_glyph('x');  // drawn in the last column: the cursor is now right of the window
  EXPECT_EQ(terminal().cursor_x(), terminal().window_width() + 1);
  EXPECT_EQ(terminal().cursor_y(), 3);

  view().set_monitor_byte(md::kCursorColumn, 5);  // left of the window wraps to a large value
  view().set_monitor_byte(md::kCursorRow, 2);
  // The result is an unsigned byte: 5 - 9 + 1 = -3 reads as 253, and for the row 2 - 9 + 1 = -6
  // reads as 250.
  EXPECT_EQ(terminal().cursor_x(), 253);
  EXPECT_EQ(terminal().cursor_y(), 250);
}

TEST_F(TerminalTest, TheCursorIsReadWhereverTheMonitorDataPointerLeads) {
  // These values differ from the 40 and 12 stored below, so a read that ignored the pointer would
  // return 7 and 3 and fail.
  view().set_monitor_byte(md::kCursorColumn, 7);
  view().set_monitor_byte(md::kCursorRow, 3);
  // Moved to segment 0: the cursor bytes are those of low memory at the same offsets.
  machine.write16(0, md::kSegmentPointer, 0);
  machine.write8(0, md::kCursorColumn, 40);
  machine.write8(0, md::kCursorRow, 12);
  EXPECT_EQ(terminal().monitor_cursor().column, 40);
  EXPECT_EQ(terminal().monitor_cursor().row, 12);
  EXPECT_EQ(sent_by([&] { terminal().place_at_monitor_cursor(); }),
            (Bytes{kEsc, 'Y', 12 + 32, 40 + 32}));
  // Back in the machine's own area: the ROM placed its own cursor there.
  machine.write16(0, md::kSegmentPointer, md::kSegment);
  EXPECT_EQ(terminal().monitor_cursor().column, 40);
  EXPECT_EQ(terminal().monitor_cursor().row, 12);
}

TEST_F(TerminalTest, ClearWindowOnTheFullScreenUsesTheTerminal) {
  rom_text(24, "line 25");
  rom_text(3, "text");
  EXPECT_EQ(sent_by([&] { terminal().clear_window(); }), bytes({kEsc, 'E'}));
  EXPECT_EQ(row_text(25), "line 25");  // the terminal's clear spares line 25

  // Called outside sent_by, so its own sequence is not among the bytes expected below.
  terminal().enable_line_25();
  rom_text(24, "line 25");
  rom_text(3, "text");
  EXPECT_EQ(sent_by([&] { terminal().clear_window(); }),
            bytes({kEsc, 'Y', 0x38, 0x20, kEsc, 'K', kEsc, 'Y', 0x20, 0x20, kEsc, 'E'}));
  EXPECT_EQ(screen_text(), std::string(25, '\n'));
  EXPECT_EQ(monitor_cursor(), std::make_pair(0, 0));
}

TEST_F(TerminalTest, ClearWindowInASmallerWindowFillsItsCells) {
  for (int row = 0; row < 24; ++row) rom_text(row, std::string(80, '#'));
  terminal().set_window(10, 10, 70, 15);
  terminal().set_background(1);
  // Only the cursor's homing passes through the ROM. The cells are painted directly in video
  // memory, so they have to be checked by reading them back.
  EXPECT_EQ(sent_by([&] { terminal().clear_window(); }), bytes({kEsc, 'Y', 0x29, 0x29}));
  for (int row = 9; row <= 16; ++row) {
    // The samples take both edge columns, one inside, and the first column beyond each edge; the
    // rows likewise run one past the window at top and bottom.
    for (int column : {9, 10, 40, 70, 71}) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      bool inside = row >= 10 && row <= 15 && column >= 10 && column <= 70;
      console::Cell want = inside ? console::Cell{0x20, 7, 1} : console::Cell{'#', 7, 0};
      EXPECT_EQ(cell(row, column), want);
    }
  }
  EXPECT_EQ(monitor_cursor(), std::make_pair(9, 9));
}

TEST_F(TerminalTest, ClearToEolInAWindowWritesSpacesToItsRightEdge) {
  EXPECT_EQ(sent_by([&] { terminal().clear_to_eol(); }), bytes({kEsc, 'K'}));

  terminal().set_window(10, 10, 70, 15);
  struct Case {
    int column;  // cursor column in the window
    int spaces;
  };
  // The count is 61 - column + 1, so column 60 gives 2. Column 62, just right of the window, gives
  // none, yet the save and restore sequences are still sent.
  const Case cases[] = {{1, 61}, {60, 2}, {61, 1}, {62, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column);
    rom_text(11, std::string(80, '#'));  // window row 3
    // The cursor is stored directly because move_cursor ignores column 62. Window column 1 is
    // 0-based screen column 9.
    view().set_monitor_byte(md::kCursorColumn, static_cast<std::uint8_t>(9 + c.column - 1));
    view().set_monitor_byte(md::kCursorRow, 11);
    auto before = monitor_cursor();
    // ESC j saves the cursor and ESC k restores it, which is why the position is unchanged after
    // the spaces. In the literals the hex escape ends at 1b, since j and k are not hex digits.
    const Bytes want =
        test::bytes_of("\x1bj" + std::string(static_cast<std::size_t>(c.spaces), ' ') + "\x1bk");
    EXPECT_EQ(sent_by([&] { terminal().clear_to_eol(); }), want);
    EXPECT_EQ(monitor_cursor(), before);
    std::string row = row_codes(12);
    int first_blank = 9 + c.column;  // 1-based screen column of the cursor
    for (int column = 1; column <= 80; ++column) {
      bool blanked = column >= first_blank && column <= 70;
      EXPECT_EQ(row[column - 1], blanked ? ' ' : '#') << "screen column " << column;
    }
  }
}

TEST_F(TerminalTest, ColourOperationsResendTheOtherColour) {
  EXPECT_EQ(terminal().get_foreground(), 7);
  EXPECT_EQ(terminal().get_background(), 0);
  // ESC m carries both colours as ASCII digits, foreground then background, so changing one must
  // repeat the current value of the other.
  EXPECT_EQ(sent_by([&] { terminal().set_foreground(2); }), bytes({kEsc, 'm', '2', '0'}));
  EXPECT_EQ(sent_by([&] { terminal().set_background(5); }), bytes({kEsc, 'm', '2', '5'}));
  EXPECT_EQ(sent_by([&] { terminal().set_foreground(4); }), bytes({kEsc, 'm', '4', '5'}));
  EXPECT_EQ(terminal().get_foreground(), 4);
  EXPECT_EQ(terminal().get_background(), 5);
  rom_text(0, "A");
  EXPECT_EQ(cell(1, 1), (console::Cell{'A', 4, 5}));
}

TEST_F(TerminalTest, ModeOperationsSendTheirFixedSequences) {
  struct Case {
    const char* name;
    std::function<void(console::Terminal&)> action;
    Bytes sent;
  };
  const Case cases[] = {
      {"reverse_video_off", [](auto& t) { t.reverse_video_off(); }, bytes({kEsc, 'q'})},
      {"enable_line_25", [](auto& t) { t.enable_line_25(); }, bytes({kEsc, 'x', '1'})},
      {"block_cursor", [](auto& t) { t.block_cursor(); }, bytes({kEsc, 'x', '4'})},
      {"underline_cursor", [](auto& t) { t.underline_cursor(); }, bytes({kEsc, 'y', '4'})},
      {"set_mode_q(true)", [](auto& t) { t.set_mode_q(true); }, bytes({kEsc, 'x', '?'})},
      {"set_mode_q(false)", [](auto& t) { t.set_mode_q(false); }, bytes({kEsc, 'y', '?'})},
      {"rom_put_string(\"\")", [](auto& t) { t.rom_put_string(""); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sent_by([&] { c.action(terminal()); }), c.sent);
  }
  // These checks rely on the enable_line_25 case in the loop above. The terminal's own flag and
  // the ROM's state must agree.
  EXPECT_TRUE(terminal().line_25_enabled);
  EXPECT_TRUE(machine.rom().line_25_enabled());
}

TEST_F(TerminalTest, DrawBoxOfTwoByTwoIsFourCorners) {
  Bytes sent = sent_by([&] { terminal().draw_box(1, 1, 2, 2); });
  // Only the move to the start of each row reaches the ROM log. The corner glyphs are drawn
  // straight into video memory and advance the cursor themselves.
  EXPECT_EQ(sent, bytes({kEsc, 'Y', 0x20, 0x20, kEsc, 'Y', 0x21, 0x20}));
  EXPECT_EQ(row_codes(1).substr(0, 3), "\xC9\xBB ");
  EXPECT_EQ(row_codes(2).substr(0, 3), "\xC8\xBC ");
  EXPECT_EQ(monitor_cursor(), std::make_pair(2, 1));  // right of the last corner
}

TEST_F(TerminalTest, DrawBoxFramesTheGivenCellsOfTheWindow) {
  terminal().set_window(10, 10, 70, 15);
  terminal().draw_box(2, 2, 6, 5);  // screen columns 11..15, rows 11..14
  // Seven characters from index 9 are screen columns 10 to 16, the box plus one column on each
  // side, so a stray glyph beside the frame would show.
  EXPECT_EQ(row_codes(10).substr(9, 7), std::string(7, ' '));
  EXPECT_EQ(row_codes(11).substr(9, 7), " \xC9\xCD\xCD\xCD\xBB ");
  EXPECT_EQ(row_codes(12).substr(9, 7), " \xBA   \xBA ");
  EXPECT_EQ(row_codes(13).substr(9, 7), " \xBA   \xBA ");
  EXPECT_EQ(row_codes(14).substr(9, 7), " \xC8\xCD\xCD\xCD\xBC ");
  EXPECT_EQ(row_codes(15).substr(9, 7), std::string(7, ' '));
  EXPECT_EQ(monitor_cursor(), std::make_pair(15, 13));
}

TEST_F(TerminalTest, DrawBoxOutsideTheWindowOrTooThinDrawsNothing) {
  terminal().set_window(10, 10, 70, 15);  // 61 by 6
  // In order: wider than 61 columns, taller than 6 rows, one column wide, one row high, column 0
  // and row 0. Unlike a window, a box needs at least two rows.
  const WindowCase rejected[] = {
      {1, 1, 62, 3}, {1, 1, 5, 7}, {3, 1, 3, 4}, {1, 2, 5, 2}, {0, 1, 5, 3}, {1, 0, 5, 3},
  };
  for (const auto& b : rejected) {
    SCOPED_TRACE(testing::Message() << b.c1 << "," << b.r1 << "," << b.c2 << "," << b.r2);
    // Glyphs bypass the ROM, so an empty byte log does not prove that nothing was drawn. The video
    // generation has to stay the same too.
    auto generation = machine.video().generation();
    auto before = monitor_cursor();
    EXPECT_TRUE(sent_by([&] { terminal().draw_box(b.c1, b.r1, b.c2, b.r2); }).empty());
    EXPECT_EQ(machine.video().generation(), generation);
    EXPECT_EQ(monitor_cursor(), before);
  }
  terminal().draw_box(1, 1, 61, 6);  // exactly the window
  EXPECT_EQ(cell(10, 10).code, 0xC9);
  EXPECT_EQ(cell(15, 70).code, 0xBC);
}

TEST(HexWord, FourUppercaseDigitsWithLeadingZeros) {
  struct Case {
    std::uint16_t value;
    const char* text;
  };
  // 0x0A0B checks that the zero in front of each byte's digit is kept, not just the leading one.
  const Case cases[] = {
      {0, "0000"}, {0xFFFF, "FFFF"}, {0x184F, "184F"}, {0x0A0B, "0A0B"}, {0xC0DE, "C0DE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(console::Terminal::hex_word(c.value).view(), c.text) << c.value;
}

}  // namespace
