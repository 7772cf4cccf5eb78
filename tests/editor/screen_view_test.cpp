// The screen view read back from video memory: text-row marks, the ruler, the status line and
// the per-loop update's scrolling.
#include "editor/screen_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"

namespace {

// A row as shown: text from column 1, blanks to column 79, then mark in column 80.
std::string shown(const std::string& text, char mark) {
  std::string row = text.substr(0, 79);
  row.resize(79, ' ');
  return row + mark;
}

// n characters cycling through the digits and letters, so a shifted piece is recognisable.
std::string pattern(std::size_t n) {
  static const std::string kCycle = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kCycle[i % kCycle.size()];
  return s;
}

struct ScreenView : ::testing::Test {
  ScreenView() { f.start_console(); }
  test::EditorFixture f;
  editor::Editor& ed = f.ed;
};

TEST_F(ScreenView, TextRowsCarryTheirMarksInColumnEighty) {
  const std::string l80 = pattern(80), l79 = pattern(79), l15 = pattern(15), l5 = pattern(5);
  f.set_lines({l80, l79, "", l15, l5});
  struct Case {
    int left_col, row;
    std::string expected;
  };
  const Case cases[] = {
      {1, 3, shown(l80, '+')},  // the shown piece fills all 80 columns
      {1, 4, shown(l79, '<')},
      {1, 5, shown("", '<')},
      {1, 6, shown(l15, '<')},
      {1, 8, shown("", ' ')},  // below the last line
      {1, 25, shown("", ' ')},
      {11, 3, shown(l80.substr(10), '<')},
      {11, 4, shown(l79.substr(10), '<')},
      {11, 6, shown(l15.substr(10), '<')},  // characters 11 to 15 in columns 1 to 5
      {11, 7, shown("", '<')},              // a line shorter than left_col
      {11, 8, shown("", ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("left_col " + std::to_string(c.left_col) + ", row " + std::to_string(c.row));
    ed.left_col = static_cast<std::int16_t>(c.left_col);
    editor::redraw_text_rows(ed);
    EXPECT_EQ(f.row_codes(c.row), c.expected);
  }
}

TEST_F(ScreenView, RowTwentyFiveShowsSeventyNineColumnsAndNoMark) {
  f.set_lines(std::vector<std::string>(30, pattern(100)));
  editor::redraw_text_rows(ed);
  EXPECT_EQ(f.row_codes(24), shown(pattern(100), '+'));
  EXPECT_EQ(f.row_codes(25), shown(pattern(100), ' '));
  // Nothing scrolled: row 3 still shows line 1 and the cursor stayed on row 25.
  EXPECT_EQ(f.row_codes(3), shown(pattern(100), '+'));
  EXPECT_EQ(f.cursor_row(), 25);

  // write_at cuts at the caller's column too: from column 70 only 10 characters fit.
  editor::write_at(ed, std::string(20, '#'), 25, 70);
  EXPECT_EQ(f.row_codes(25).substr(69), std::string(10, '#') + ' ');
}

// Every byte of a line shows as its glyph in its own cell, the ROM's controls (7, 8, 10, 13)
// too: nothing rings, nothing moves left, nothing scrolls, and the marks stay in column 80.
TEST_F(ScreenView, EveryByteOfALineIsItsOwnGlyph) {
  std::string controls;  // 0 and 255 are drawn as blanks, so they cannot be told apart here
  for (int b = 1; b < 32; ++b) controls += static_cast<char>(b);
  const std::string l80 = controls + pattern(80 - controls.size());
  std::vector<std::string> lines(23, "row");
  lines[0] = controls;
  lines[1] = l80;
  lines[22] = "\n\n\a" + pattern(100);  // row 25: a line feed there would scroll the screen
  f.set_lines(lines);
  f.host.bells = 0;
  editor::redraw_text_rows(ed);
  EXPECT_EQ(f.row_codes(3), shown(controls, '<'));
  EXPECT_EQ(f.row_codes(4), shown(l80, '+'));
  EXPECT_EQ(f.row_codes(5), shown("row", '<'));
  EXPECT_EQ(f.row_codes(24), shown("row", '<'));
  EXPECT_EQ(f.row_codes(25), shown(lines[22], ' '));
  EXPECT_EQ(f.host.bells, 0);
  EXPECT_EQ(f.cursor_row(), 25);
  EXPECT_EQ(f.cursor_column(), 80);
  // Other writes keep the controls: a line feed still moves the cursor down.
  editor::write_at(ed, "\n", 3, 1);
  EXPECT_EQ(f.cursor_row(), 4);
}

constexpr std::string_view kRuler1 =
    "----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+---- ";
constexpr std::string_view kRuler11 =
    "----+----2----+----3----+----4----+----5----+----6----+----7----+----8----+---- ";
constexpr std::string_view kRuler71 =
    "----+----8----+----9----+----0----+----1----+----2----+----3----+----4----+---- ";

TEST_F(ScreenView, RulerDigitsFollowLeftColumnAndMarginLettersShowWhileWrapIsOn) {
  f.set_lines({""});
  struct Case {
    int left_col;
    bool wrap;
    int left_margin, right_margin;
    std::string_view base;
    int l_column, r_column;  // 0: not drawn
  };
  const Case cases[] = {
      {1, false, 10, 76, kRuler1, 0, 0},  {71, false, 10, 76, kRuler71, 0, 0},
      {1, true, 10, 76, kRuler1, 10, 76}, {11, true, 10, 76, kRuler11, 0, 66},
      {1, true, 10, 100, kRuler1, 10, 0}, {71, true, 1, 76, kRuler71, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("left_col " + std::to_string(c.left_col) + ", margins " +
                 std::to_string(c.left_margin) + " " + std::to_string(c.right_margin));
    ed.left_col = static_cast<std::int16_t>(c.left_col);
    ed.wrap_on = c.wrap;
    ed.left_margin = static_cast<std::int16_t>(c.left_margin);
    ed.right_margin = static_cast<std::int16_t>(c.right_margin);
    editor::draw_ruler(ed);
    std::string expected(c.base);
    if (c.l_column) expected[c.l_column - 1] = 'L';
    if (c.r_column) expected[c.r_column - 1] = 'R';
    EXPECT_EQ(f.row_codes(2), expected);
  }
}

TEST_F(ScreenView, StatusLineForLetterTxtInInsertMode) {
  f.set_lines(std::vector<std::string>(20, ""));
  ed.spec_parts.drive = std::string_view("A");
  ed.spec_parts.name = std::string_view("LETTER");
  ed.spec_parts.extension = std::string_view("TXT");
  editor::draw_status_line(ed);
  EXPECT_EQ(f.row_codes(1),
            " L:      C:     INS        A:LETTER.TXT  HELP: HelpKey                          ");
  EXPECT_EQ(f.row_codes(2), kRuler1);

  // The per-loop update fills the numbers and the modified mark.
  ed.cur_line = 12;
  ed.cur_col = 34;
  editor::update_view(ed);
  EXPECT_EQ(f.row_codes(1),
            " L:  12  C: 34  INS        A:LETTER.TXT  HELP: HelpKey                          ");
  ed.modified = true;
  editor::update_view(ed);
  EXPECT_EQ(f.row_codes(1),
            " L:  12  C: 34  INS        A:LETTER.TXT  HELP: HelpKey                      *   ");

  // Overwrite mode with word wrap on.
  ed.insert_mode = false;
  ed.wrap_on = true;
  editor::draw_status_line(ed);
  EXPECT_EQ(f.row_codes(1),
            " L:      C:     OVR  WRAP  A:LETTER.TXT  HELP: HelpKey                          ");
}

TEST_F(ScreenView, UpdateViewScrollsByTensSidewaysAndByTheLeastVertically) {
  std::vector<std::string> text;
  for (int n = 1; n <= 50; ++n) text.push_back("line " + std::to_string(n) + " " + pattern(120));
  f.set_lines(text);
  struct Case {
    int cur_col, left_col, cur_line, top_line;
    int want_col, want_left, want_line, want_top;
  };
  const Case cases[] = {
      // horizontal
      {79, 1, 1, 1, 79, 11, 1, 1},    // screen column 69
      {78, 1, 1, 1, 78, 1, 1, 1},     // still on screen
      {132, 1, 1, 1, 132, 71, 1, 1},  // screen column 62
      {25, 31, 1, 1, 25, 11, 1, 1},   // screen column 15
      {9, 11, 1, 1, 9, 1, 1, 1},      // below 20: back to 1
      {19, 21, 1, 1, 19, 1, 1, 1},    // (19 - 10) div 10 = 0
      {0, 1, 1, 1, 1, 1, 1, 1},       // clamped to 1
      {133, 1, 1, 1, 132, 71, 1, 1},  // clamped to 132
      // vertical
      {1, 1, 40, 10, 1, 1, 40, 18},  // cursor on row 25
      {1, 1, 32, 10, 1, 1, 32, 10},  // row 25 without scrolling
      {1, 1, 5, 10, 1, 1, 5, 5},     // cursor on row 3
      {1, 1, 60, 40, 1, 1, 50, 40},  // beyond the last line: back to line 50
      {1, 1, 0, 1, 1, 1, 1, 1},      // before line 1
      {1, 1, 70, 1, 1, 1, 50, 28},   // beyond the last line, then scrolled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cur_col " + std::to_string(c.cur_col) + " left_col " +
                 std::to_string(c.left_col) + " cur_line " + std::to_string(c.cur_line) +
                 " top_line " + std::to_string(c.top_line));
    ed.top_line = static_cast<std::int16_t>(c.top_line);
    ed.left_col = static_cast<std::int16_t>(c.left_col);
    ed.cur_line = static_cast<std::int16_t>(c.cur_line);
    ed.cur_node = f.node_of(c.cur_line);  // the end node for a line past the last
    ed.cur_col = static_cast<std::int16_t>(c.cur_col);
    editor::draw_ruler(ed);  // the screen as the old view left it
    editor::redraw_text_rows(ed);
    editor::update_view(ed);
    EXPECT_EQ(ed.cur_col, c.want_col);
    EXPECT_EQ(ed.left_col, c.want_left);
    EXPECT_EQ(ed.cur_line, c.want_line);
    EXPECT_EQ(ed.top_line, c.want_top);
    EXPECT_EQ(ed.cur_node, f.node_of(c.want_line));
    EXPECT_EQ(ed.cur_len, static_cast<int>(text[c.want_line - 1].size()));
    EXPECT_EQ(f.cursor_column(), c.want_col - c.want_left + 1);
    EXPECT_EQ(f.cursor_row(), c.want_line - c.want_top + 3);
    // The ruler and the rows were redrawn for the new view.
    const std::string& top = text[c.want_top - 1];
    EXPECT_EQ(f.row_codes(3).substr(0, 79), shown(top.substr(c.want_left - 1), ' ').substr(0, 79));
    EXPECT_EQ(f.row_codes(2).substr(9, 1), std::to_string((10 + c.want_left) / 10 % 10));
  }
}

TEST_F(ScreenView, StatusLineNumbersAreRightAligned) {
  f.set_lines(std::vector<std::string>(2000, "x"));
  struct Case {
    int line, col;
    std::string line_field, col_field;
  };
  const Case cases[] = {
      {7, 1, "   7", "  1"},
      {1234, 99, "1234", " 99"},
      {2000, 132, "2000", "132"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " col " + std::to_string(c.col));
    ed.cur_line = static_cast<std::int16_t>(c.line);
    ed.cur_node = f.node_of(c.line);
    ed.cur_col = static_cast<std::int16_t>(c.col);
    editor::update_view(ed);
    EXPECT_EQ(f.row_codes(1).substr(3, 4), c.line_field);
    EXPECT_EQ(f.row_codes(1).substr(11, 3), c.col_field);
  }
}

}  // namespace
