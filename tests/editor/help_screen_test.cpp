// The help screen read back from video memory: its 23 rows, the frame and its T-junctions,
// and the wait for a key.
#include "editor/help_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/screen_view.h"
#include "editor_fixture.h"

namespace {

using test::EditorFixture;

constexpr char kV = '\xBA';

// Screen row r, columns 5 to 74, as the layout gives it: the left text from column 7, the
// divider at column 39, the right text from column 41, the sides at columns 5 and 74.
std::string help_row(std::string_view left, std::string_view right) {
  std::string row(70, ' ');
  row[0] = kV;
  row.replace(2, left.size(), left);
  row[34] = kV;
  row.replace(36, right.size(), right);
  row[69] = kV;
  return row;
}

std::vector<std::string> expected_rows() {
  std::vector<std::string> rows;
  std::string top(70, '\xCD');
  top[0] = '\xC9';
  top[34] = '\xCB';
  top[69] = '\xBB';
  rows.push_back(top);
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Ctrl-Q-S,Home  - Start of Line", "Del,Ctrl-G - Delete Character"},
      {"Ctrl-Q-D,F0    - End of Line", "Backspace  - Delete Char To Left"},
      {"Ctrl-Q-R       - Top of File", "Ctrl-Y     - Delete Line"},
      {"Ctrl-Q-C       - End of File", ""},
      {"", "Ins,Ctrl-V - Insert Toggle"},
      {"", ""},
      {"\x1A,Ctrl-D     - Cursor Right", "Ctrl-N - Insert Line"},
      {"\x18,Ctrl-E     - Cursor Up", ""},
      {"\x1B,Ctrl-S     - Cursor Left", "Ctrl-O - Set Wordwrap/Margins"},
      {"\x19,Ctrl-X     - Cursor Down", ""},
      {"Shift-\x18,Ctrl-R - Page Up", "Ctrl-K-S, -K-W    - Save"},
      {"Shift-\x19,Ctrl-C - Page Down", "Ctrl-K-X          - Save & Quit"},
      {"", "Ctrl-K-Q - Abandon Changes & Quit"},
      {"", ""},
      {"", ""},
      {"", ""},
      {"Ctrl-Z       - Scroll Down", ""},
      {"Ctrl-W       - Scroll Up", ""},
      {"", ""},
  };
  for (const auto& [left, right] : texts) rows.push_back(help_row(left, right));
  // Rows 22 and 23: the small box from column 25 to 53 around the closing prompt.
  std::string box_top(70, ' ');
  box_top[0] = box_top[69] = kV;
  box_top.replace(20, 29, "\xC9" + std::string(27, '\xCD') + "\xBB");
  box_top[34] = '\xCA';
  rows.push_back(box_top);
  std::string box_text(70, ' ');
  box_text[0] = box_text[69] = kV;
  box_text.replace(20, 29, std::string(1, kV) + " Press Any Key To Continue " + kV);
  rows.push_back(box_text);
  std::string bottom(70, '\xCD');
  bottom[0] = '\xC8';
  bottom[20] = bottom[48] = '\xCA';
  bottom[69] = '\xBC';
  rows.push_back(bottom);
  return rows;
}

class HelpScreen : public ::testing::Test {
 protected:
  // Every row filled with 'z' first, so that what the help screen leaves alone shows.
  void SetUp() override {
    f.start_console();
    f.console.keyboard.keys_via_dos = false;
    for (std::uint8_t row = 1; row <= 25; ++row)
      editor::write_at(f.ed, std::string(80, 'z'), row, 1);
  }
  EditorFixture f;
};

TEST_F(HelpScreen, TwentyThreeRowsOf70CharactersFromColumn5) {
  f.push_keys("a");
  editor::show_help(f.ed);
  std::vector<std::string> want = expected_rows();
  ASSERT_EQ(want.size(), 23u);
  for (int row = 2; row <= 24; ++row) {
    SCOPED_TRACE(row);
    std::string codes = f.row_codes(row);
    EXPECT_EQ(codes.substr(4, 70), want[static_cast<std::size_t>(row - 2)]) << f.screen_dump();
    EXPECT_EQ(codes.substr(0, 4), "zzzz");
    EXPECT_EQ(codes.substr(74), "zzzzzz");
  }
  EXPECT_EQ(f.row_codes(1), std::string(80, 'z'));
  EXPECT_EQ(f.row_codes(25), std::string(79, 'z') + " ");
  // The T-junctions line up with the divider and the sides of the small box.
  EXPECT_EQ(f.cell(2, 39).code, 203);
  for (int row = 3; row <= 21; ++row) EXPECT_EQ(f.cell(row, 39).code, 186) << row;
  EXPECT_EQ(f.cell(22, 39).code, 202);
  for (int column : {25, 53}) {
    EXPECT_EQ(f.cell(22, column).code, column == 25 ? 201 : 187);
    EXPECT_EQ(f.cell(23, column).code, 186);
    EXPECT_EQ(f.cell(24, column).code, 202);
  }
  // The arrows are drawn as glyphs, not acted on.
  EXPECT_EQ(f.cell(9, 7).code, 26);
  EXPECT_EQ(f.cell(10, 7).code, 24);
  EXPECT_EQ(f.cell(11, 7).code, 27);
  EXPECT_EQ(f.cell(12, 7).code, 25);
  EXPECT_EQ(f.cell(13, 13).code, 24);
}

// A two-byte key closes the help screen whole: the next key the editor reads is the one
// typed after it.
TEST_F(HelpScreen, TheClosingKeyLeavesNoByteBehind) {
  f.push_keys("\xA5q");  // cursor up: 0 and 72
  editor::show_help(f.ed);
  EXPECT_EQ(f.console.keyboard.read_key(), 'q');
}

}  // namespace
