// The program body, the command table and the prefixes, and the cursor, page, scroll and
// file-end commands: the whole program run on the emulated machine with raw key codes.
#include "editor/main_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/screen_view.h"
#include "editor_fixture.h"

namespace {

using test::EditorFixture;

// Raw codes of the machine's keyboard.
constexpr std::string_view kUp = "\xA5";
constexpr std::string_view kEnd = "\xAA";
constexpr std::string_view kPageDown = "\xE6";
constexpr std::string_view kIns = "\xA3";
constexpr std::string_view kDel = "\xE3";
constexpr std::string_view kHelp = "\x95";

std::string ctrl(char letter) {
  return std::string(1, static_cast<char>(letter & 0x1F));
}
std::string operator+(std::string a, std::string_view b) {
  return a.append(b);
}

// A text row as drawn: the line, blanks, and "<" in column 80.
std::string text_row(const std::string& line) {
  return line + std::string(79 - line.size(), ' ') + "<";
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Writes T.TXT, types its name at "File ? ", then the keys; runs until the program ends or
// waits for a key that is not there (124).
int edit(EditorFixture& f, std::string_view file, const std::string& keys) {
  f.write_host_file("t.txt", file);
  f.push_keys("T.TXT\r");
  f.push_keys(keys);
  return f.run_program();
}

TEST(ProgramBody, ShowsTheLoadedTextAndQuitsAnUnchangedTextWithoutAQuestion) {
  EditorFixture shown;
  EXPECT_EQ(edit(shown, "first\r\nsecond\r\n", ""), 124);
  EXPECT_EQ(shown.row_text(1).substr(0, 41), " L:   1  C:  1  INS        C:T.TXT       ");
  EXPECT_EQ(shown.row_codes(1).substr(41, 13), "HELP: HelpKey");
  EXPECT_EQ(shown.row_codes(3), text_row("first"));
  EXPECT_EQ(shown.row_codes(4), text_row("second"));
  EXPECT_EQ(shown.row_text(5), "");
  EXPECT_FALSE(shown.console.keyboard.keys_via_dos);

  EditorFixture quit;
  EXPECT_EQ(edit(quit, "first\r\nsecond\r\n", ctrl('K') + "Q"), 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(quit.row_text(row), "") << quit.screen_dump();
  EXPECT_EQ(quit.read_host_file("t.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(quit.host.bells, 0);
}

// A second key after a prefix; extended keys act as the letter of the same value.
struct PrefixCase {
  const char* name;
  std::string keys;  // typed after ^Q C (end of file) on a text of 30 lines
  int exit_code;
  int bells;
  int cur_line;
  std::string row1_start;  // how row 1 begins when the keys have run out
  std::string shows = "";  // a text somewhere on the screen then
};

TEST(Prefixes, SecondKeysActByTheirTables) {
  const std::string esc = "\x1b";
  const std::vector<PrefixCase> cases = {
      {"^K page down quits", ctrl('K') + kPageDown, 0, 0, 0, ""},
      {"^K Del saves", ctrl('K') + kDel, 124, 0, 30, "File ?", "Default Is C:\\T.TXT"},
      {"^K W saves", ctrl('K') + "W", 124, 0, 30, "File ?", "Default Is C:\\T.TXT"},
      {"^K ^W saves", ctrl('K') + ctrl('W'), 124, 0, 30, "File ?", "Default Is C:\\T.TXT"},
      {"^K blank cancels", ctrl('K') + " ", 124, 0, 30, " L:  30"},
      {"^K other beeps", ctrl('K') + "Z", 124, 1, 30, " L:  30"},
      {"ESC cursor up shows help", esc + kUp, 124, 0, 30, "<ESC>", "Press Any Key To Continue"},
      {"ESC h shows help", esc + "h", 124, 0, 30, "<ESC>", "Press Any Key To Continue"},
      {"ESC A does nothing", esc + "A", 124, 0, 30, " L:  30"},
      {"ESC ESC cancels", esc + esc, 124, 0, 30, " L:  30"},
      {"ESC other beeps", esc + "Q", 124, 1, 30, " L:  30"},
      {"^Q Ins goes to line 1", ctrl('Q') + kIns, 124, 0, 1, " L:   1"},
      {"^Q page down beeps", ctrl('Q') + kPageDown, 124, 1, 30, " L:  30"},
      {"^Q E, x, ^Y do nothing", ctrl('Q') + "E" + ctrl('Q') + "x" + ctrl('Q') + ctrl('Y'), 124, 0,
       30, " L:  30"},
      {"^Q r goes to line 1", ctrl('Q') + "r", 124, 0, 1, " L:   1"},
      {"^P drops an extended key", ctrl('P') + kPageDown, 124, 0, 30, " L:  30"},
      {"^P drops ^Y", ctrl('P') + ctrl('Y'), 124, 0, 30, " L:  30"},
      {"^K waits", ctrl('K'), 124, 0, 30, "^K"},
      {"^Q waits", ctrl('Q'), 124, 0, 30, "^Q"},
      {"^P waits", ctrl('P'), 124, 0, 30, "^P"},
      {"ESC waits", esc, 124, 0, 30, "<ESC>"},
      {"the HELP key shows help", std::string(kHelp), 124, 0, 30, " L:  30",
       "Press Any Key To Continue"},
      {"unlisted codes do nothing", "\t\x01\x02\x06\x0a\x0c\x14\x15\x1c\x1d\x1e\x1f", 124, 0, 30,
       " L:  30"},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    int code = edit(f, numbered_lines(30), ctrl('Q') + "C" + c.keys);
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(f.host.bells, c.bells);
    if (code != 124) continue;
    EXPECT_EQ(f.ed.cur_line, c.cur_line);
    EXPECT_EQ(f.row_text(1).substr(0, c.row1_start.size()), c.row1_start) << f.screen_dump();
    EXPECT_NE(f.screen_dump().find(c.shows), std::string::npos) << f.screen_dump();
    EXPECT_FALSE(f.ed.modified);
  }
}

TEST(Prefixes, AnyKeyClosesHelpAndTheTextComesBack) {
  EditorFixture f;
  // HELP, then cursor up to close it: both of its bytes go, so the cursor stays on line 30.
  EXPECT_EQ(edit(f, numbered_lines(30), ctrl('Q') + "C" + kHelp + kUp), 124);
  EXPECT_EQ(f.ed.cur_line, 30);
  EXPECT_EQ(f.row_text(25), "line 30");  // row 25 has no mark
  EXPECT_EQ(f.row_text(2).substr(0, 10), "----+----1");
  EXPECT_EQ(f.screen_dump().find("Press Any Key"), std::string::npos) << f.screen_dump();
}

TEST(Commands, InsertToggleAndLineEnds) {
  EditorFixture f;
  // Ins shows OVR; End on a line of 132 characters gives column 133, brought back to 132.
  EXPECT_EQ(edit(f, std::string(132, 'w') + "\r\n", std::string(kIns) + kEnd), 124);
  EXPECT_FALSE(f.ed.insert_mode);
  EXPECT_EQ(f.row_codes(1).substr(16, 3), "OVR");
  EXPECT_EQ(f.ed.cur_col, 132);
  EXPECT_EQ(f.ed.left_col, 71);

  EditorFixture g;  // ^V back to INS; ^D ^D ^S: column 2; Home: the left margin
  EXPECT_EQ(edit(g, "abc\r\n", ctrl('V') + ctrl('V') + ctrl('D') + ctrl('D') + ctrl('S')), 124);
  EXPECT_TRUE(g.ed.insert_mode);
  EXPECT_EQ(g.row_codes(1).substr(16, 3), "INS");
  EXPECT_EQ(g.ed.cur_col, 2);
  EXPECT_EQ(g.cursor_column(), 2);
  EXPECT_EQ(g.cursor_row(), 3);
}

// Page, scroll and file-end commands on a text of line_count lines, from top_line/cur_line.
struct MoveCase {
  const char* name;
  void (*command)(editor::Editor&);
  int line_count, top, cur;
  int want_top, want_cur;
};

TEST(Commands, PageScrollAndFileEndArithmetic) {
  const std::vector<MoveCase> cases = {
      {"page down, 30 lines", editor::page_down, 30, 1, 1, 8, 8},
      {"page down, 100 lines", editor::page_down, 100, 1, 5, 23, 27},
      {"page down near the end", editor::page_down, 100, 60, 70, 78, 88},
      {"page down, 22 lines", editor::page_down, 22, 1, 4, 1, 4},
      {"page up to the top", editor::page_up, 40, 10, 15, 1, 6},
      {"page up", editor::page_up, 100, 30, 35, 8, 13},
      {"end of file, 100 lines", editor::end_of_file, 100, 1, 3, 78, 100},
      {"end of file, 10 lines", editor::end_of_file, 10, 1, 3, 1, 10},
      {"top of file", editor::top_of_file, 100, 50, 60, 1, 1},
      {"scroll up at the top", editor::scroll_up, 30, 1, 5, 1, 5},
      {"scroll up", editor::scroll_up, 30, 5, 7, 4, 6},
      {"scroll down", editor::scroll_down, 30, 5, 7, 6, 8},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.start_console();
    std::vector<std::string> lines;
    for (int i = 1; i <= c.line_count; ++i) lines.push_back("line " + std::to_string(i));
    f.set_lines(lines);
    f.ed.top_line = static_cast<std::int16_t>(c.top);
    f.ed.cur_line = static_cast<std::int16_t>(c.cur);
    f.ed.cur_col = 4;
    editor::redraw_text_rows(f.ed);
    c.command(f.ed);
    EXPECT_EQ(f.ed.top_line, c.want_top);
    EXPECT_EQ(f.ed.cur_line, c.want_cur);
    EXPECT_EQ(f.ed.cur_node, f.node_of(c.want_cur));
    EXPECT_EQ(f.ed.cur_col, 4);
    EXPECT_EQ(f.row_text(3), text_row("line " + std::to_string(c.want_top)));
  }
}

TEST(Commands, ScrollDownStopsWithTheLastLineOnRow3) {
  EditorFixture f;
  f.start_console();
  f.set_lines({"a", "b", "c"});
  f.ed.top_line = 3;
  f.ed.cur_line = 3;
  editor::update_view(f.ed);
  editor::scroll_down(f.ed);
  editor::update_view(f.ed);
  EXPECT_EQ(f.ed.top_line, 3);
  EXPECT_EQ(f.ed.cur_line, 3);
  EXPECT_EQ(f.ed.cur_node, f.node_of(3));
  EXPECT_EQ(f.row_text(3), text_row("c"));
}

}  // namespace
