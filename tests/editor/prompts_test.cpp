// The message line and its dialogs, read back from the screen and the keys they consume.
#include "editor/prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/screen_view.h"
#include "editor_fixture.h"

namespace {

// Each test starts with a running console and a text of one empty line, and calls the prompt
// functions directly instead of running the whole program.
struct Prompts : ::testing::Test {
  Prompts() {
    f.start_console();
    f.set_lines({""});
  }
  test::EditorFixture f;
  // Refers into f, so f has to stay declared above it.
  editor::Editor& ed = f.ed;
};

TEST_F(Prompts, AskYesNoIgnoresOtherKeysAndAnswersWithTheStoppingByte) {
  struct Case {
    std::string keys;  // raw codes
    bool answer;
    std::uint8_t last_key;
    std::size_t left_over;  // keys still in the script afterwards
  };
  // An extended key arrives as two bytes, 0 and then a code, and each byte is judged like a typed
  // key. 89 is the code of 'Y', so the last case counts as a yes.
  const Case cases[] = {
      {"xq\r\x1B"
       "Y",
       true, 'Y', 0},
      {"y", true, 'y', 0},
      {"\x11N", false, 'N', 0},
      {"n", false, 'n', 0},
      {"ny", false, 'n', 1},        // the key after the answer stays unread
      {"\xA5\xE5y", true, 'y', 0},  // Up and PageUp: 0 then 72 or 73, all ignored
      {"\xDC", true, 89, 0},        // 0 dropped, then the second byte 89 answers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keys of case answering " + std::to_string(c.last_key));
    // The "ny" case leaves its y unread; without this it would answer the next case's question
    // before that case's own keys are read.
    f.host.script.clear();
    f.push_keys(c.keys);
    editor::clear_message_line(ed);
    EXPECT_EQ(editor::ask_yes_no(ed, "wordwrap? "), c.answer);
    EXPECT_EQ(ed.last_key, c.last_key);
    EXPECT_EQ(f.host.script.size(), c.left_over);
    EXPECT_EQ(f.row_text(1), "wordwrap? (Y/N)");  // nothing echoed
    // The question takes 10 columns and "(Y/N)" 5, so the cursor waits in column 16.
    EXPECT_EQ(f.cursor_column(), 16);
    EXPECT_EQ(f.cursor_row(), 1);
  }
}

// None of these keys is an answer, so the run ends with 124 when the keys run out, inside
// ask_yes_no, and the flag after the call is never set.
TEST(PromptsInProgram, AskYesNoWaitsUntilItIsAnswered) {
  test::EditorFixture f;
  f.push_keys("abc\r\x1B");
  bool returned = false;
  EXPECT_EQ(f.run([&] {
    editor::ask_yes_no(f.ed, "Quit? ");
    returned = true;
  }),
            124);
  EXPECT_TRUE(f.input_exhausted);
  EXPECT_FALSE(returned);
}

TEST_F(Prompts, MessageBoxFramesTheTextWithDoubleLines) {
  const char tl = static_cast<char>(201), tr = static_cast<char>(187);
  const char bl = static_cast<char>(200), br = static_cast<char>(188);
  const char h = static_cast<char>(205), v = static_cast<char>(186);

  editor::write_at(ed, std::string(80, '.'), 19, 1);  // the row above stays as it is
  // An empty text gives the smallest frame: only the two padding blanks lie between the sides, so
  // the box covers columns 2 to 5.
  editor::message_box(ed, "", 20, 2);
  EXPECT_EQ(f.row_codes(20).substr(0, 6), (std::string{' ', tl, h, h, tr, ' '}));
  EXPECT_EQ(f.row_codes(21).substr(0, 6), (std::string{' ', v, ' ', ' ', v, ' '}));
  EXPECT_EQ(f.row_codes(22).substr(0, 6), (std::string{' ', bl, h, h, br, ' '}));
  EXPECT_EQ(f.cursor_column(), 1);
  EXPECT_EQ(f.cursor_row(), 23);

  // 75 characters at column 2 reach exactly column 80.
  std::string text = "Default Is " + std::string(64, 'X');
  editor::message_box(ed, text, 20, 2);
  EXPECT_EQ(f.row_codes(19), std::string(80, '.'));
  // 75 characters and two blanks make 77 line characters between the corners. The parentheses
  // matter: ' ' + tl alone would add two char values as integers.
  EXPECT_EQ(f.row_codes(20), ' ' + (tl + std::string(77, h) + tr));
  EXPECT_EQ(f.row_codes(21), std::string(" ") + v + ' ' + text + ' ' + v);
  EXPECT_EQ(f.row_codes(22), ' ' + (bl + std::string(77, h) + br));
  EXPECT_EQ(f.row_text(23), "");
}

TEST_F(Prompts, PromptLineReadsOneLineAfterThePrompt) {
  struct Case {
    std::string keys, result;
  };
  const Case cases[] = {{"letter.txt\r", "letter.txt"}, {"\r", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE("typed " + c.result);
    f.push_keys(c.keys);
    editor::clear_message_line(ed);
    EXPECT_EQ(editor::prompt_line(ed, "File ? ").str(), c.result);
    std::string shown = "File ? " + c.result;
    // row_text gives the row without trailing blanks, so for the empty answer "File ? " is
    // expected as "File ?".
    EXPECT_EQ(f.row_text(1), shown.substr(0, shown.find_last_not_of(' ') + 1));
    EXPECT_EQ(f.cursor_row(), 2);
    EXPECT_EQ(f.cursor_column(), 1);
  }
}

TEST_F(Prompts, ClearMessageLineBlanksTheStatusLine) {
  editor::draw_status_line(ed);
  // Without text here first, the check for a blank row below would prove nothing.
  ASSERT_NE(f.row_text(1), "");
  editor::clear_message_line(ed);
  EXPECT_EQ(f.row_text(1), "");
  EXPECT_EQ(f.cursor_column(), 1);
  EXPECT_EQ(f.cursor_row(), 1);
}

TEST_F(Prompts, BeepAndTheMessageConvention) {
  // The bell count and the ROM log keep growing, so the checks compare against their state at this
  // point.
  int bells = f.host.bells;
  std::size_t mark = f.rom_log().size();
  editor::beep(ed);
  EXPECT_EQ(f.host.bells, bells + 1);
  EXPECT_NE(f.rom_log().substr(mark).find('\x07'), std::string_view::npos);

  editor::draw_status_line(ed);
  std::uint32_t clock = f.host.clock;
  editor::show_message(ed, "Cannot Write File", editor::kFailedSavePauseMs, true);
  EXPECT_EQ(f.host.bells, bells + 2);
  EXPECT_EQ(f.row_text(1), "Cannot Write File");
  EXPECT_EQ(f.cursor_row(), 2);
  EXPECT_GE(f.host.clock - clock, 200u);  // 2000 ms of the virtual clock

  clock = f.host.clock;
  // Shorter than the message before it, so the exact match on row 1 also shows that the old text
  // was blanked. With false the bell count stays at two above the start.
  editor::show_message(ed, "Bad Name", editor::kRejectedNamePauseMs, false);
  EXPECT_EQ(f.host.bells, bells + 2);
  EXPECT_EQ(f.row_text(1), "Bad Name");
  EXPECT_GE(f.host.clock - clock, 100u);
  // The clock counts 10 ms steps, so this pause lies between 1000 and 2000 ms, shorter than the
  // one after a failed save.
  EXPECT_LT(f.host.clock - clock, 200u);
}

}  // namespace
