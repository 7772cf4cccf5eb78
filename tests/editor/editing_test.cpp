// Typing, word wrap, Enter, delete, backspace, ^Y, ^N and the margins dialog, run as raw keys
// through the whole program.
#include "editor/editing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"

namespace {

using test::EditorFixture;

constexpr std::string_view kEnd = "\xAA";
constexpr std::string_view kDown = "\xA6";
constexpr std::string_view kIns = "\xA3";
constexpr std::string_view kDel = "\xE3";

std::string ctrl(char letter) {
  return std::string(1, static_cast<char>(letter & 0x1F));
}
std::string operator+(std::string a, std::string_view b) {
  return a.append(b);
}
std::string repeat(std::string_view keys, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += keys;
  return out;
}

std::string file_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Loads T.TXT holding the lines, types the keys, and stops when the keys have run out.
int edit(EditorFixture& f, const std::vector<std::string>& lines, const std::string& keys) {
  f.write_host_file("t.txt", file_of(lines));
  f.push_keys("T.TXT\r");
  f.push_keys(keys);
  return f.run_program();
}

// ^O answered yes with these margins.
std::string margins(int left, int right) {
  return ctrl('O') + "Y" + std::to_string(left) + "\r" + std::to_string(right) + "\r";
}

struct EditCase {
  const char* name;
  std::vector<std::string> lines;
  std::string keys;
  std::vector<std::string> want_lines;
  int cur_line, cur_col;
  bool modified;
  int bells = 0;
};

void check(const EditCase& c, EditorFixture& f) {
  EXPECT_EQ(f.exit_code, 124) << f.screen_dump();
  EXPECT_EQ(f.lines(), c.want_lines);
  EXPECT_EQ(f.ring_fault(), "");
  EXPECT_EQ(f.ed.cur_line, c.cur_line);
  EXPECT_EQ(f.ed.cur_col, c.cur_col);
  EXPECT_EQ(f.ed.modified, c.modified);
  EXPECT_EQ(f.host.bells, c.bells);
}

void run_cases(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    edit(f, c.lines, c.keys);
    check(c, f);
  }
}

const std::string x25 = std::string(25, 'x');
const std::string x31 = std::string(31, 'x');
const std::string w132 = std::string(132, 'w');

TEST(Typing, InsertOverwriteAndPadding) {
  run_cases({
      {"x at column 10 of a line of 5",
       {"abcde"},
       repeat(ctrl('D'), 9) + "x",
       {"abcde    x"},
       1,
       11,
       true},
      {"overwrite keeps the length",
       {"abcdef"},
       std::string(kIns) + ctrl('D') + ctrl('D') + "XY",
       {"abXYef"},
       1,
       5,
       true},
      {"overwrite at the end appends",
       {"ab"},
       std::string(kIns) + kEnd + "cd",
       {"abcd"},
       1,
       5,
       true},
      {"at column 132 of a full line, overwrite replaces the last",
       {w132},
       std::string(kIns) + kEnd + "Z",
       {std::string(131, 'w') + "Z"},
       1,
       132,
       true},
  });
}

// Every key that would push a character past column 132 rings the bell and changes nothing;
// the same keys where the result just fits work.
TEST(LineLimit, KeysThatWouldPushCharactersOffAreRefused) {
  const std::string w131 = std::string(131, 'w');
  run_cases({
      {"insert into a full line", {w132}, repeat(ctrl('D'), 49) + "I", {w132}, 1, 50, false, 1},
      {"insert at column 132 of a full line",
       {w132},
       std::string(kEnd) + "Z",
       {w132},
       1,
       132,
       false,
       1},
      {"Enter whose indent and rest pass 132",
       {w132},
       margins(60, 100) + "\r",
       {w132},
       1,
       1,
       false,
       1},
      {"Enter whose indent and rest make 132",
       {w132},
       margins(60, 100) + repeat(ctrl('D'), 59) + "\r",
       {std::string(59, 'w'), std::string(59, ' ') + std::string(73, 'w')},
       2,
       60,
       true},
      {"Backspace joining 50 and 100",
       {std::string(50, 'a'), std::string(100, 'b')},
       std::string(kDown) + ctrl('H'),
       {std::string(50, 'a'), std::string(100, 'b')},
       2,
       1,
       false,
       1},
      {"Backspace joining 32 and 100",
       {std::string(32, 'a'), std::string(100, 'b')},
       std::string(kDown) + ctrl('H'),
       {std::string(32, 'a') + std::string(100, 'b')},
       1,
       33,
       true},
      {"a wrap carrying 131 after an indent of 4",
       {w131},
       margins(5, 130) + std::string(kEnd) + "x",
       {w131},
       1,
       132,
       false,
       1},
      {"the same wrap in overwrite mode",
       {w131},
       margins(5, 130) + std::string(kIns) + kEnd + "x",
       {w131},
       1,
       132,
       false,
       1},
      {"a wrap carrying 131 after an indent of 1",
       {w131},
       margins(2, 130) + std::string(kEnd) + "x",
       {"w", " " + std::string(130, 'w') + "x"},
       2,
       132,
       true},
  });
}

// A left margin below 1 puts a wrapped word's cursor where a margin of 1 does.
TEST(WordWrap, AMarginBelow1KeepsTheTypedOrder) {
  for (int left : {0, -3}) {
    SCOPED_TRACE(left);
    EditorFixture f;
    edit(f, {x25 + " "}, margins(left, 25) + std::string(kEnd) + "abcdefg");
    check({"", {}, "", {x25 + " ", "abcdefg"}, 2, 8, true}, f);
  }
}

// A text of 2,730 lines, the most a load takes, gets no more: Enter, ^N and a wrap ring the
// bell (the wrapping character stays where it was typed, as when the heap is full).
TEST(LineLimit, NoLineBeyond2730) {
  const std::vector<std::string> full(2730, "one two");
  std::vector<std::string> one_short(2729, "one two");
  std::vector<std::string> wrapped = full;
  wrapped[0] = "one two" + std::string(20, 'z') + "q";
  std::vector<std::string> split = one_short;
  split[0] = "one";
  split.insert(split.begin() + 1, " two");
  run_cases({
      {"Enter", full, repeat(ctrl('D'), 3) + "\r", full, 1, 4, false, 1},
      {"^N", full, ctrl('N'), full, 1, 1, false, 1},
      {"a wrap", full, margins(1, 26) + std::string(kEnd) + repeat("z", 20) + "q", wrapped, 1, 29,
       true, 1},
      {"Enter on a line short", one_short, repeat(ctrl('D'), 3) + "\r", split, 2, 1, true},
  });
}

TEST(WordWrap, TheTwoExamplesAndABlank) {
  run_cases({
      {"e stays, f wraps the word",
       {x25 + " abcd"},
       margins(1, 30) + std::string(kEnd) + "e",
       {x25 + " abcde"},
       1,
       32,
       true},
      {"f wraps the word",
       {x25 + " abcd"},
       margins(1, 30) + std::string(kEnd) + "ef",
       {x25 + " ", "abcdef"},
       2,
       7,
       true},
      // Column 32: just after the 31 characters moved, as the wrap puts it.
      {"a 32nd x without a blank",
       {x31},
       margins(1, 30) + std::string(kEnd) + "x",
       {"x", x31},
       2,
       32,
       true},
      {"a blank at right margin + 2",
       {x31},
       margins(1, 30) + std::string(kEnd) + " ",
       {x31 + " ", ""},
       2,
       1,
       true},
      {"a blank with an indent",
       {x31},
       margins(5, 30) + std::string(kEnd) + " ",
       {x31 + " ", "    "},
       2,
       5,
       true},
      {"a wrapped word gets the indent",
       {x25 + " abcd"},
       margins(3, 30) + std::string(kEnd) + "ef",
       {x25 + " ", "  abcdef"},
       2,
       9,
       true},
  });
}

TEST(Enter, SplitsInInsertModeAndMovesInOverwriteMode) {
  run_cases({
      {"Enter with an indent", {"hello"}, margins(5, 40) + "\r", {"", "    hello"}, 2, 5, true},
      {"Enter in the middle", {"hello"}, repeat(ctrl('D'), 2) + "\r", {"he", "llo"}, 2, 1, true},
      {"Enter past the end gives only the indent",
       {"ab"},
       margins(4, 40) + repeat(ctrl('D'), 5) + "\r",
       {"ab", "   "},
       2,
       4,
       true},
      {"Enter in overwrite mode moves down",
       {"one", "two"},
       std::string(kIns) + ctrl('D') + "\r",
       {"one", "two"},
       2,
       2,
       false},
      {"Enter in overwrite mode on the last line",
       {"one"},
       std::string(kIns) + "\r",
       {"one"},
       1,
       1,
       false},
  });
}

TEST(Deleting, DeleteBackspaceAndDeleteLine) {
  run_cases({
      {"Del at the cursor", {"abc"}, std::string(kDel), {"bc"}, 1, 1, true},
      {"^G past the end changes nothing and never joins",
       {"ab", "cd"},
       repeat(ctrl('D'), 4) + ctrl('G'),
       {"ab", "cd"},
       1,
       5,
       false},
      {"backspace at column 1 of line 1", {"ab"}, ctrl('H'), {"ab"}, 1, 1, false},
      {"backspace past the end only moves left",
       {"ab"},
       repeat(ctrl('D'), 5) + ctrl('H'),
       {"ab"},
       1,
       5,
       false},
      {"backspace deletes to the left",
       {"abc"},
       repeat(ctrl('D'), 2) + ctrl('H'),
       {"ac"},
       1,
       2,
       true},
      {"backspace joins line 5 onto line 4",
       {"1", "2", "3", std::string(20, 'q'), "five"},
       repeat(kDown, 4) + ctrl('H'),
       {"1", "2", "3", std::string(20, 'q') + "five"},
       4,
       21,
       true},
      {"backspace joins onto an empty line",
       {"", "two"},
       std::string(kDown) + ctrl('H'),
       {"two"},
       1,
       1,
       true},
      {"^Y on the only line empties it", {"only"}, ctrl('Y'), {""}, 1, 1, true},
      {"^Y on line 1 makes line 2 the first",
       {"one", "two", "three"},
       ctrl('Y'),
       {"two", "three"},
       1,
       1,
       true},
      {"^Y on the last line", {"one", "two"}, std::string(kDown) + ctrl('Y'), {"one"}, 1, 1, true},
      {"^N on line 3",
       {"1", "2", "3", "4"},
       repeat(kDown, 2) + repeat(ctrl('D'), 1) + ctrl('N'),
       {"1", "2", "", "3", "4"},
       3,
       2,
       true},
      {"^N on line 1", {"1", "2"}, ctrl('N'), {"", "1", "2"}, 1, 1, true},
  });
}

TEST(Deleting, BackspaceJoinOnRow3ScrollsUp) {
  EditorFixture f;
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("l" + std::to_string(i));
  // ^C: page down puts line 18 on row 3 with the cursor; backspace joins it onto line 17,
  // above the view, which then scrolls up one line.
  edit(f, lines, ctrl('C') + ctrl('H'));
  EXPECT_EQ(f.ed.cur_line, 17);
  EXPECT_EQ(f.ed.top_line, 17);
  EXPECT_EQ(f.ed.cur_col, 4);
  EXPECT_EQ(f.row_text(3), "l17l18" + std::string(73, ' ') + "<");
  EXPECT_EQ(f.row_text(4), "l19" + std::string(76, ' ') + "<");
  EXPECT_EQ(f.ring_fault(), "");
}

// With the heap holding exactly the loaded text, a new line cannot be had: the command
// changes nothing, rings the bell, and editing goes on.
TEST(OutOfMemory, SplitWrapAndInsertLineChangeNothing) {
  const std::vector<std::string> lines = {"one two", "three"};
  // Three nodes (two lines and the end node); the load asks for 140 bytes per line.
  const std::uint32_t heap = 3 * editor::kLineNodeCost;
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> want;
    int cur_line, cur_col;  // before the q typed last
  };
  const std::vector<Case> cases = {
      {"Enter", repeat(ctrl('D'), 3) + "\r", lines, 1, 4},
      {"^N", ctrl('N'), lines, 1, 1},
      // 20 letters reach column 27; the q at column 28 would wrap, and stays where it is typed.
      {"a wrap",
       margins(1, 26) + std::string(kEnd) + repeat("z", 20),
       {"one two" + std::string(20, 'z'), "three"},
       1,
       28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(heap);
    EXPECT_EQ(edit(f, lines, c.keys + "q"), 124) << f.screen_dump();
    std::vector<std::string> want = c.want;
    want[0].insert(static_cast<std::size_t>(c.cur_col - 1), "q");  // typing goes on
    EXPECT_EQ(f.lines(), want);
    EXPECT_EQ(f.ring_fault(), "");
    EXPECT_EQ(f.ed.cur_line, c.cur_line);
    EXPECT_EQ(f.ed.cur_col, c.cur_col + 1);
    EXPECT_GE(f.host.bells, 1);
  }
}

TEST(Margins, AnsweredNoTurnsWrapOffAndKeepsTheRightMargin) {
  EditorFixture f;
  edit(f, {"text"}, margins(10, 50) + ctrl('O') + "n");
  EXPECT_FALSE(f.ed.wrap_on);
  EXPECT_EQ(f.ed.left_margin, 1);
  EXPECT_EQ(f.ed.right_margin, 50);
  EXPECT_EQ(f.ed.indent.length(), 0u);
  EXPECT_EQ(f.row_codes(1).substr(21, 4), "    ");
  EXPECT_EQ(f.row_text(3), "text" + std::string(75, ' ') + "<");
  EXPECT_FALSE(f.ed.modified);
}

TEST(Margins, YesSetsMarginsIndentRulerAndStatus) {
  EditorFixture f;
  edit(f, {"text"}, margins(10, 35));
  EXPECT_TRUE(f.ed.wrap_on);
  EXPECT_EQ(f.ed.left_margin, 10);
  EXPECT_EQ(f.ed.right_margin, 35);
  EXPECT_EQ(f.ed.indent.view(), std::string(9, ' '));
  EXPECT_EQ(f.row_codes(1).substr(21, 4), "WRAP");
  EXPECT_EQ(f.row_codes(2)[9], 'L');
  EXPECT_EQ(f.row_codes(2)[34], 'R');
  EXPECT_EQ(f.row_text(3), "text" + std::string(75, ' ') + "<");
}

// The dialog shown while it waits for an answer, and the answers it refuses: a right margin
// not above left + 24, an answer that is not a whole number, and a left margin above 81 are
// asked again on a cleared row 1, with no message.
TEST(Margins, QuestionsAndRefusedAnswers) {
  struct Case {
    const char* name;
    std::string answers;  // after ^O
    std::string row1;     // how row 1 begins when the keys run out
    int left, right;      // the margins then
  };
  const std::vector<Case> cases = {
      {"the wrap question", "", "wordwrap? (Y/N)", 1, 76},
      {"keys other than Y and N are ignored", "q\r", "wordwrap? (Y/N)", 1, 76},
      {"the left margin question", "Y", "Left margin:", 1, 76},
      {"the right margin question", "Y10\r", "Right margin:", 10, 76},
      {"right margin 34 is refused", "Y10\r34\r", "Right margin:", 10, 76},
      {"right margin 35 is taken", "Y10\r34\r35\r", " L:   1", 10, 35},
      {"a left margin that is no number", "Yten\r", "Left margin:", 1, 76},
      {"a right margin that is no number", "Y10\r3x5\r", "Right margin:", 10, 76},
      {"left margin 100 is refused", "Y100\r", "Left margin:", 1, 76},
      {"left margin 81 is taken", "Y81\r", "Right margin:", 81, 76},
      {"a refused answer, then good ones", "Yten\r5\rabc\r40\r", " L:   1", 5, 40},
      {"hexadecimal and signs", "Y$A\r+40\r", " L:   1", 10, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    EXPECT_EQ(edit(f, {"text"}, ctrl('O') + c.answers), 124);
    std::string row1 = f.row_text(1);
    // A question stands alone on row 1: a refused answer is gone from it.
    if (c.row1.starts_with(" L:")) row1.resize(std::min(row1.size(), c.row1.size()));
    EXPECT_EQ(row1, c.row1) << f.screen_dump();
    EXPECT_EQ(f.ed.left_margin, c.left);
    EXPECT_EQ(f.ed.right_margin, c.right);
    EXPECT_EQ(f.runtime.io().peek(), 0);
    EXPECT_EQ(f.host.bells, 0);
  }
}

}  // namespace
