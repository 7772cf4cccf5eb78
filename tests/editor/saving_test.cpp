// Saving and quitting: ^K Q, ^K S, ^K W and ^K X, the name dialog, the file as written, and
// saves that fail (a missing directory, a file size limit).
#include "editor/saving.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace {

using test::EditorFixture;

std::string ctrl(char letter) {
  return std::string(1, static_cast<char>(letter & 0x1F));
}

// Loads T.TXT holding file, types the keys, and runs until the end or the keys run out.
int edit(EditorFixture& f, std::string_view file, const std::string& keys) {
  f.write_host_file("t.txt", file);
  f.push_keys("T.TXT\r" + keys);
  return f.run_program();
}

struct QuitCase {
  const char* name;
  std::string keys;  // after loading "old" (one line without a line end)
  int exit_code;
  std::optional<std::string> t_txt;  // T.TXT afterwards
  std::string row1 = "";             // how row 1 begins, when editing goes on
};

TEST(SaveOrQuit, TheFileCommands) {
  const std::string k = ctrl('K');
  const std::vector<QuitCase> cases = {
      {"^K Q unchanged: no question", k + "Q", 0, "old"},
      {"^K Q changed: the question", "x" + k + "Q", 124, "old", "Abandon Changes ? (Y/N)"},
      {"^K Q answered Y: nothing saved", "x" + k + "qY", 0, "old"},
      {"^K Q answered n, Enter: saved to the default, the end", "x" + k + "Qn\r", 0, "xold\r\n"},
      {"^K Q answered N shows the name dialog", "x" + k + "QN", 124, "old", "File ?"},
      {"^K X saves and ends", "x" + k + "X\r", 0, "xold\r\n"},
      {"^K ^X saves an unchanged text too", k + ctrl('X') + "\r", 0, "old\r\n"},
      {"^K S saves and goes on", "x" + k + "S\r", 124, "xold\r\n", " L:   1  C:  2"},
      {"^K w: a single blank is the default", "x" + k + "w \r", 124, "xold\r\n", " L:   1"},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    EXPECT_EQ(edit(f, "old", c.keys), c.exit_code) << f.screen_dump();
    EXPECT_EQ(f.read_host_file("t.txt"), c.t_txt);
    EXPECT_EQ(f.host.bells, 0);
    if (c.exit_code == 124) {
      EXPECT_EQ(f.row_text(1).substr(0, c.row1.size()), c.row1) << f.screen_dump();
    } else {
      EXPECT_EQ(f.screen_dump(), std::string(25, '\n'));  // the screen is cleared at the end
    }
    if (c.row1 == " L:   1  C:  2") {
      EXPECT_FALSE(f.ed.modified);
    }
  }
}

TEST(SaveOrQuit, TheDefaultStaysTheFileLoadedFirst) {
  const std::string save = ctrl('K') + "S";
  EditorFixture saved;
  EXPECT_EQ(edit(saved, "old\r\n", "x" + save + "other.txt\r"), 124);
  EXPECT_EQ(saved.read_host_file("other.txt"), "xold\r\n");
  EXPECT_EQ(saved.read_host_file("t.txt"), "old\r\n");
  EXPECT_EQ(saved.row_codes(1).substr(27, 14), "C:OTHER.TXT   ");
  EXPECT_FALSE(saved.ed.modified);

  EditorFixture again;  // the next save offers T.TXT, and Enter takes it
  EXPECT_EQ(edit(again, "old\r\n", "x" + save + "other.txt\r" + save), 124);
  EXPECT_EQ(again.row_text(1), "File ?");
  const std::string box = "\xC9" + std::string(21, '\xCD') + "\xBB";
  EXPECT_EQ(again.row_text(20), " " + box);
  EXPECT_EQ(again.row_text(21), " \xBA Default Is C:\\T.TXT \xBA");
  EXPECT_EQ(again.row_text(22), " \xC8" + std::string(21, '\xCD') + "\xBC");

  EditorFixture back;
  EXPECT_EQ(edit(back, "old\r\n", "x" + save + "other.txt\r" + "y" + save + "\r"), 124);
  EXPECT_EQ(back.read_host_file("t.txt"), "xyold\r\n");
  EXPECT_EQ(back.row_codes(1).substr(27, 14), "C:T.TXT       ");
}

// Rejected answers ring the bell, show their message and ask again; Enter then saves to the
// default.
TEST(SaveOrQuit, RejectedNamesAreAskedAgain) {
  struct Case {
    const char* name;
    std::string answer;
    int bells;
  };
  const std::string first64_fine = "C:\\" + std::string(52, 'D') + "\\FILE.TXT";
  const std::vector<Case> cases = {
      {"65 characters whose first 64 pass", first64_fine + "X", 1},
      {"65 characters whose first 64 fail too", std::string(65, '*'), 2},
      {"a name the check rejects", "FOO*", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    EXPECT_EQ(edit(f, "old", "x" + ctrl('K') + "X" + c.answer + "\r\r"), 0) << f.screen_dump();
    EXPECT_EQ(f.host.bells, c.bells);
    EXPECT_EQ(f.read_host_file("t.txt"), "xold\r\n");
  }
}

// save_or_quit by itself, so that its last message is still on row 1 when it returns.
class SaveDirectly : public ::testing::Test {
 protected:
  void SetUp() override {
    f.start_console();
    f.console.keyboard.keys_via_dos = false;
    f.set_lines({"one", "", "three"});
    f.ed.given_name = "t.txt";
    f.ed.loaded_spec = "C:\\T.TXT";
    f.ed.modified = true;
    f.ed.quit_requested = true;
  }
  EditorFixture f;
};

TEST_F(SaveDirectly, WritesEveryLineWithCarriageReturnAndLineFeed) {
  f.ed.last_key = 19;
  f.push_keys("\r");
  editor::save_or_quit(f.ed);
  EXPECT_EQ(f.read_host_file("t.txt"), "one\r\n\r\nthree\r\n");
  EXPECT_EQ(f.row_text(1), "Saving C:\\T.TXT");
  EXPECT_EQ(f.row_text(21), " \xBA Default Is C:\\T.TXT \xBA");
  EXPECT_FALSE(f.ed.modified);
  EXPECT_FALSE(f.ed.quit_requested);
  EXPECT_EQ(f.ed.cur_node, f.ed.end_node);
}

// A file that cannot be created: the message stays on row 1, the text stays changed and
// editing goes on, also after ^K X.
TEST(SaveOrQuit, AFileThatCannotBeCreatedIsAnError) {
  struct Case {
    const char* name;
    std::string answer;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a directory that does not exist", "c:\\nodir\\x.txt", "Error Writing C:\\NODIR\\X.TXT"},
      {"two blanks are not the default but no name", "  ", "Error Writing C:\\."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.start_console();
    f.console.keyboard.keys_via_dos = false;
    f.set_lines({"one"});
    f.ed.loaded_spec = "C:\\T.TXT";
    f.ed.modified = true;
    f.ed.quit_requested = true;
    f.ed.last_key = 24;
    f.push_keys(c.answer + "\r");
    editor::save_or_quit(f.ed);
    EXPECT_EQ(f.row_text(1), c.message);
    EXPECT_EQ(f.host.bells, 1);
    EXPECT_TRUE(f.ed.modified);
    EXPECT_FALSE(f.ed.quit_requested);
    EXPECT_EQ(f.dir.listing(), "");
    EXPECT_EQ(f.runtime.io().peek(), 0);
  }
}

TEST(SaveOrQuit, AFailedSaveInTheProgramKeepsEditing) {
  EditorFixture f;
  EXPECT_EQ(edit(f, "old", "x" + ctrl('K') + "XC:\\NODIR\\X.TXT\r"), 124);
  EXPECT_EQ(f.host.bells, 1);
  EXPECT_TRUE(f.ed.modified);
  EXPECT_EQ(f.row_codes(1).substr(75, 3), " * ");
  EXPECT_EQ(f.row_text(3), "xold" + std::string(75, ' ') + "<");
  EXPECT_EQ(f.read_host_file("t.txt"), "old");
}

std::string long_text() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += std::string(100, static_cast<char>('a' + i % 26)) + "\r\n";
  return text;
}

// A save that fails while the lines are written (here a file size limit of 64 KiB, in a
// child process) is reported like a failed creation: the old file stays byte for byte, no
// other file is left, and the text is still marked as changed.
TEST(SaveOrQuit, AWriteThatFailsKeepsTheOldFile) {
  EditorFixture f;
  const std::string old = long_text();
  f.write_host_file("t.txt", old);
  f.push_keys("T.TXT\rx" + ctrl('K') + "X\r");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    int code = f.run_program();
    int status = code != 124                                     ? 1
                 : !f.ed.modified                                ? 2
                 : f.ed.quit_requested                           ? 3
                 : f.host.bells != 1                             ? 4
                 : f.row_codes(1).substr(75, 3) != " * "         ? 5
                 : f.lines().front() != "x" + old.substr(0, 100) ? 6
                                                                 : 0;
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not editing, 2: not changed, 3: quitting, 4: bells, "
                                       "5: status line, 6: text";
  EXPECT_EQ(f.read_host_file("t.txt"), old);
  EXPECT_EQ(f.dir.listing(), "t.txt\n");
}

}  // namespace
