// edit at a terminal: a tmux server of its own per test, a pane of 80 by 25 running sh, the
// screen read back with capture-pane. Skipped where tmux is missing. The only waits are
// generous polls for what the pane should come to show.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "edit_binary.h"
#include "terminal/terminal_host.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;

using test::kEditBinary;
using test::read_file;

class Terminal : public ::testing::Test, public test::TmuxPane {
 protected:
  void SetUp() override {
    if (!kEditBinary) GTEST_SKIP() << "edit was not built";
    if (!test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
    std::string pattern = (fs::temp_directory_path() / "edit-tmux-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir_ = pattern;
    std::ofstream(dir_ / "notes.txt", std::ios::binary) << "hello world\r\nsecond line\r\n";
    std::ofstream lines(dir_ / "long.txt", std::ios::binary);
    for (int i = 1; i <= 60; ++i) lines << "Line number " << i << "\r\n";
    lines.close();
    ASSERT_TRUE(open("edit-test-" + std::to_string(::getpid()), dir_.string()));
  }
  void TearDown() override {
    if (dir_.empty()) return;
    close();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Starts edit in the pane between two snapshots of the terminal modes, and then the status.
  // environment: assignments for edit alone ("TERM=vt100 ").
  void start_edit(const std::string& arguments, const std::string& environment = "") {
    type("rm -f after; stty -g > before; " + environment + std::string(kEditBinary) + " " +
         arguments + "; echo \"status $?\"; stty -g > after.new; mv after.new after");
    press("Enter");
  }
  // "1" once a bell rang in the pane's window, else "0".
  std::string bell_flag() {
    std::string flag = tmux("display -p -t t '#{window_bell_flag}'");
    while (!flag.empty() && flag.back() == '\n') flag.pop_back();
    return flag;
  }
  // The modes after edit ended are those before it. The snapshot after is taken once the status
  // is shown, and renamed into place whole: it is waited for.
  bool modes_as_before() {
    for (int i = 0; i < 200 && !fs::exists(dir_ / "after"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_file(dir_ / "before") == read_file(dir_ / "after");
  }

  fs::path dir_;
};

constexpr const char* kStatusLine = " L:   1  C:  1  INS        C:NOTES.TXT";

TEST_F(Terminal, ShowsTheFileAndTakesTypedText) {
  start_edit("notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  EXPECT_NE(screen().find("hello world"), std::string::npos);
  EXPECT_NE(screen().find("----+----1----+----2"), std::string::npos);
  type("XY");
  ASSERT_TRUE(wait_for_text("XYhello world")) << screen();
  EXPECT_TRUE(wait_for_text("C:  3")) << screen();
}

// Keys that a terminal would take for itself reach the editor: each row is the keys sent and
// what the screen then shows.
TEST_F(Terminal, ControlKeysReachTheEditor) {
  start_edit("long.txt");
  ASSERT_TRUE(wait_for_text("C:LONG.TXT")) << screen();
  struct Row {
    std::string keys;   // tmux key names
    std::string shows;  // then on screen
    std::string gone;   // and no longer on screen
  };
  const Row rows[] = {
      {"C-v", "OVR", "INS"},  // insert toggle
      {"C-v", "INS", "OVR"},
      {"C-c", "L:  23", "Line number 22 "},  // page down
      {"C-z", "L:  24", "Line number 23 "},  // scroll down: the cursor keeps its row
      {"C-d C-d", "C:  3", "C:  1"},         // cursor right twice
      {"C-s", "C:  2", "C:  3"},             // cursor left: no flow control
      {"C-q", "^Q", "L:  24"},               // the ^Q prefix: no flow control
      {"Escape", "L:  24", "^Q"},            // cancelled, at once
      {"C-o", "wordwrap? (Y/N)", "L:  24"},  // margins dialog: no discard key
      {"n", "L:  24", "wordwrap?"},
      {"C-y", "Line number 25 ", "Line number 24 "},  // delete line: no delayed suspend
  };
  for (const Row& row : rows) {
    press(row.keys);
    EXPECT_TRUE(wait_for([&](const std::string& s) {
      return s.find(row.shows) != std::string::npos && s.find(row.gone) == std::string::npos;
    })) << row.keys
        << "\n"
        << screen();
  }
}

TEST_F(Terminal, F1ShowsTheHelpScreen) {
  start_edit("notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  press("F1");
  ASSERT_TRUE(wait_for_text("Press Any Key To Continue")) << screen();
  EXPECT_NE(screen().find("Ctrl-Q-S,Home  - Start of Line"), std::string::npos) << screen();
  press("Space");
  EXPECT_TRUE(wait_for([](const std::string& s) {
    return s.find("Press Any Key") == std::string::npos &&
           s.find("hello world") != std::string::npos;
  })) << screen();
}

// Below the smallest size that shows the screen, the notice fits the window, however narrow;
// keys typed meanwhile are held, unseen by the program, and reach it once the window is large
// enough again; Ctrl-\ breaks off at once, notice or not.
TEST_F(Terminal, SmallTerminalShowsANoticeAndHoldsKeysUntilResizedBack) {
  start_edit("notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  tmux("resize-window -t t -x 30 -y 9");
  ASSERT_TRUE(wait_for_text("breaks off at once.")) << screen();
  std::string notice;
  for (std::istringstream rows(screen()); std::getline(rows, notice);)
    if (notice.find("edit needs") != std::string::npos) break;
  EXPECT_EQ(notice, "edit needs at least 40 by 10;") << screen();
  EXPECT_NE(screen().find("this terminal is 30 by 9.\n"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("hello world"), std::string::npos);
  type("Z");
  tmux("resize-window -t t -x 40 -y 10");
  ASSERT_TRUE(wait_for_text("Zhello world")) << screen();
  EXPECT_EQ(screen().find("edit needs"), std::string::npos) << screen();
  EXPECT_EQ(bell_flag(), "0");
  tmux("resize-window -t t -x 39 -y 25");
  ASSERT_TRUE(wait_for_text("edit needs")) << screen();
  press("'C-\\'");
  ASSERT_TRUE(wait_for_text("status 35")) << screen();
  EXPECT_TRUE(modes_as_before());
}

// A paste of 1,000 lines through the terminal's bracketed paste (its bytes as they are, -r)
// arrives whole, as typing it would: LF, CR and CR LF line ends one Enter each, the markers gone; a
// character the machine cannot type is dropped and rings the bell once for the paste.
TEST_F(Terminal, APasteArrivesExactly) {
  std::string paste, want;
  for (int i = 1; i <= 1000; ++i) {
    const std::string line = "pasted line " + std::to_string(i) + (i == 500 ? " caf\u00e9" : "");
    paste += line + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n");
    want += (i == 500 ? "pasted line 500 caf" : line) + "\n";
  }
  want += "hello world\nsecond line\n";  // a new file: Linux line ends
  test::write_file(dir_ / "paste", paste);
  start_edit("notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  tmux("load-buffer -b p " + test::shell_quoted((dir_ / "paste").string()));
  tmux("paste-buffer -p -r -b p -t t");
  ASSERT_TRUE(wait_for_text("L:1001")) << screen();
  EXPECT_TRUE(wait_for([&](const std::string&) { return bell_flag() == "1"; }));
  press("C-k x");
  ASSERT_TRUE(wait_for_text("File ?")) << screen();
  type("pasted.txt");
  press("Enter");
  ASSERT_TRUE(wait_for_text("status 0")) << screen();
  EXPECT_EQ(read_file(dir_ / "pasted.txt"), want);
}

// Shift-Down and Shift-Up page, as the help screen says; a character the machine's keyboard
// cannot type rings the bell and changes nothing.
TEST_F(Terminal, ShiftedKeysPageAndOthersRingTheBell) {
  start_edit("long.txt");
  ASSERT_TRUE(wait_for_text("C:LONG.TXT")) << screen();
  press("S-Down");
  ASSERT_TRUE(wait_for_text("L:  23")) << screen();
  EXPECT_NE(screen().find("Line number 45"), std::string::npos) << screen();
  press("S-Up");
  ASSERT_TRUE(wait_for_text("L:   1")) << screen();
  EXPECT_NE(screen().find("Line number 1 "), std::string::npos) << screen();
  press("S-Right S-F2");
  EXPECT_EQ(bell_flag(), "0");
  type("\u00e9");
  ASSERT_TRUE(wait_for([&](const std::string&) { return bell_flag() == "1"; }));
  press("C-k q");  // unchanged: no question
  ASSERT_TRUE(wait_for_text("status 0")) << screen();
}

// At the end the cursor takes the shape the terminal's user chose (shape 0), not a fixed one;
// during the run the editor had set its own.
TEST_F(Terminal, LeavingGivesTheCursorItsOwnShape) {
  tmux("pipe-pane -t t -o " + test::shell_quoted("cat > " + (dir_ / "sent").string()));
  start_edit("notes.txt", "TERM=xterm-256color ");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  press("C-k q");
  ASSERT_TRUE(wait_for_text("status 0")) << screen();
  tmux("pipe-pane -t t");
  std::string sent;
  ASSERT_TRUE(wait_for([&](const std::string&) {
    sent = read_file(dir_ / "sent");
    return sent.find("status 0") != std::string::npos;
  }));
  const std::size_t set = sent.rfind("\x1b[2 q");
  const std::size_t own = sent.rfind("\x1b[0 q");
  ASSERT_NE(set, std::string::npos);
  ASSERT_NE(own, std::string::npos);
  EXPECT_GT(own, set);
  EXPECT_EQ(sent.find("\x1b[4 q", own), std::string::npos);
}

// Without an alternate screen the editor's screen is cleared at the end: what is printed then
// (the final screen's text, here after SIGTERM) starts on the first row, and the prompt comes
// below it.
TEST_F(Terminal, WithoutAnAlternateScreenTheEndStartsOnAClearScreen) {
  for (const bool quit : {true, false}) {
    tmux("send-keys -t t -R");
    tmux("clear-history -t t");
    start_edit("notes.txt", "TERM=vt100 ");
    ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
    if (quit) {
      press("C-k q");
    } else {
      const pid_t pid = edit_pid();
      ASSERT_GT(pid, 0);
      ::kill(pid, SIGTERM);
    }
    ASSERT_TRUE(wait_for_text(quit ? "status 0" : "status 35")) << screen();
    const std::string s = screen();
    if (quit) {
      EXPECT_EQ(s.find("hello world"), std::string::npos) << s;
    } else {
      EXPECT_EQ(s.find(kStatusLine), 0u) << s;
      EXPECT_EQ(s.find(kStatusLine, 1), std::string::npos) << s;
      EXPECT_LT(s.find("second line"), s.find("status 35")) << s;
    }
    EXPECT_TRUE(modes_as_before());
    tmux("send-keys -t t clear Enter");
    ASSERT_TRUE(
        wait_for([](const std::string& t) { return t.find("status") == std::string::npos; }));
  }
}

TEST_F(Terminal, QuitLeavesTheTerminalAsItWas) {
  start_edit("notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  press("C-k q");
  ASSERT_TRUE(wait_for_text("status 0")) << screen();
  EXPECT_TRUE(modes_as_before());
  // The editor cleared its screen: nothing of it is printed.
  EXPECT_EQ(screen().find("hello world"), std::string::npos) << screen();
}

TEST_F(Terminal, ARefusedNameStaysReadable) {
  start_edit("'FOO*'");
  ASSERT_TRUE(wait_for_text("status 0")) << screen();
  const std::string s = screen();
  const std::size_t message = s.find("* Is An Illegal Character\n");
  EXPECT_NE(message, std::string::npos) << s;
  EXPECT_LT(message, s.find("status 0")) << s;
  EXPECT_TRUE(modes_as_before());
}

// --record writes the keys as they reached the machine; replayed headless they do the same.
TEST_F(Terminal, RecordedKeysReplayHeadless) {
  start_edit("--record rec notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  type("ab<");
  press("F1");
  ASSERT_TRUE(wait_for_text("Press Any Key To Continue")) << screen();
  press("Space");  // keys typed with it would be drained by the help screen
  ASSERT_TRUE(wait_for([](const std::string& s) {
    return s.find("Press Any Key") == std::string::npos;
  })) << screen();
  press("C-k x");
  ASSERT_TRUE(wait_for_text("File ?")) << screen();
  press("Enter");
  ASSERT_TRUE(wait_for_text("status 0")) << screen();
  EXPECT_EQ(read_file(dir_ / "rec"), "ab<lt><Help> <C-k>x<CR>\n");
  const std::string saved = read_file(dir_ / "notes.txt");
  EXPECT_EQ(saved, "ab<hello world\r\nsecond line\r\n");
  std::ofstream(dir_ / "notes.txt", std::ios::binary) << "hello world\r\nsecond line\r\n";
  type(std::string(kEditBinary) + " --keys rec notes.txt; echo \"replayed $?\"");
  press("Enter");
  ASSERT_TRUE(wait_for_text("replayed 0")) << screen();
  EXPECT_EQ(read_file(dir_ / "notes.txt"), saved);
}

// Where the locale is not UTF-8, the glyphs are shown as their ASCII stand-ins.
TEST_F(Terminal, WithoutUtf8FramesAreAscii) {
  start_edit("notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  press("C-k q");
  ASSERT_TRUE(wait_for_text("status 0")) << screen();
  type("LC_ALL=C " + std::string(kEditBinary) + " notes.txt");
  press("Enter");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  press("F1");
  ASSERT_TRUE(wait_for_text("Press Any Key To Continue")) << screen();
  EXPECT_NE(screen().find("----+---------------------------------+----------"), std::string::npos)
      << screen();
  EXPECT_EQ(screen().find("\u2554"), std::string::npos) << screen();
}

// Every way the run is ended from outside gives the terminal back as it was and prints the
// screen's text: Ctrl-Break (the key and SIGINT) with its halt report, SIGTERM and SIGHUP,
// and fatal signals.
TEST_F(Terminal, EndingsFromOutsideRestoreTheTerminal) {
  struct Row {
    int signal;  // 0: press Ctrl-backslash instead
    int status;
    const char* printed;  // what the printed screen text holds
  };
  const Row rows[] = {
      {0, 35, "Program Halted"},
      {SIGINT, 35, "Program Halted"},
      {SIGTERM, 35, "hello world"},
      {SIGHUP, 35, "hello world"},
      {SIGSEGV, 128 + SIGSEGV, "hello world"},
      {SIGABRT, 128 + SIGABRT, "hello world"},
  };
  for (const Row& row : rows) {
    tmux("send-keys -t t -R");
    tmux("clear-history -t t");
    start_edit("notes.txt");
    ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
    if (row.signal == 0) {
      press("'C-\\'");
    } else {
      const pid_t pid = edit_pid();
      ASSERT_GT(pid, 0);
      ::kill(pid, row.signal);
    }
    const std::string status = "status " + std::to_string(row.status);
    ASSERT_TRUE(wait_for_text(status)) << row.signal << "\n" << screen();
    const std::string s = screen();
    EXPECT_NE(s.find(row.printed), std::string::npos) << row.signal << "\n" << s;
    EXPECT_TRUE(modes_as_before()) << row.signal;
    tmux("send-keys -t t clear Enter");
    ASSERT_TRUE(
        wait_for([](const std::string& t) { return t.find("status") == std::string::npos; }));
  }
}

// The notice's rows: words kept whole where they fit short of the last column, a longer one
// cut, rows past the window's last left out.
TEST(FitToWindow, BreaksBetweenWordsWithinTheWindow) {
  struct Row {
    std::string_view text;
    int rows, columns;
    std::string fitted;
  };
  const Row rows[] = {
      {"edit needs 80 by 25", 5, 80, "edit needs 80 by 25"},
      {"edit needs 80 by 25", 5, 12, "edit needs\r\n80 by 25"},
      {"edit needs 80 by 25", 2, 8, "edit\r\nneeds"},
      {"abcdefghij k", 5, 5, "abcd\r\nefgh\r\nij k"},
      {"a  b", 1, 1, "a"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(terminal::fit_to_window(row.text, row.rows, row.columns), row.fitted) << row.text;
}

}  // namespace
