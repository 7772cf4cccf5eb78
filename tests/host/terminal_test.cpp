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
  void start_edit(const std::string& arguments) {
    type("stty -g > before; " + std::string(kEditBinary) + " " + arguments +
         "; echo \"status $?\"; stty -g > after");
    press("Enter");
  }
  bool modes_as_before() { return read_file(dir_ / "before") == read_file(dir_ / "after"); }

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

TEST_F(Terminal, SmallTerminalShowsANoticeUntilResizedBack) {
  start_edit("notes.txt");
  ASSERT_TRUE(wait_for_text(kStatusLine)) << screen();
  tmux("resize-window -t t -x 60 -y 20");
  ASSERT_TRUE(wait_for_text("edit needs 80 by 25; this terminal is 60 by 20.")) << screen();
  EXPECT_EQ(screen().find("hello world"), std::string::npos);
  type("Z");  // keys still work meanwhile
  tmux("resize-window -t t -x 80 -y 25");
  ASSERT_TRUE(wait_for_text("Zhello world")) << screen();
  EXPECT_NE(screen().find("C:  2"), std::string::npos) << screen();
  EXPECT_EQ(screen().find("edit needs"), std::string::npos) << screen();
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

// A load that takes seconds (4 GB of zeros, sparse) is stopped in its middle: Ctrl-Break with
// its halt report, SIGTERM with 35; the terminal is given back either way.
TEST_F(Terminal, SignalsStopALongLoad) {
  { std::ofstream zeros(dir_ / "zeros.txt"); }
  fs::resize_file(dir_ / "zeros.txt", 4ull << 30);
  const std::pair<int, const char*> rows[] = {{SIGINT, "Program Halted"}, {SIGTERM, nullptr}};
  for (const auto& [signal, printed] : rows) {
    tmux("send-keys -t t -R");
    tmux("clear-history -t t");
    start_edit("zeros.txt");
    pid_t pid = 0;
    ASSERT_TRUE(wait_for([&](const std::string& s) {
      pid = edit_pid();
      return s.find("\nstatus ") != std::string::npos ||
             (pid > 0 && test::bytes_read(pid) > 64 << 20);
    }));
    if (screen().find("\nstatus ") != std::string::npos)
      GTEST_SKIP() << "the load ended before it could be signalled";
    ::kill(pid, signal);
    ASSERT_TRUE(wait_for_text("status 35")) << signal << "\n" << screen();
    if (printed) {
      EXPECT_NE(screen().find(printed), std::string::npos) << signal << "\n" << screen();
    }
    EXPECT_TRUE(modes_as_before()) << signal;
    tmux("send-keys -t t clear Enter");
    ASSERT_TRUE(
        wait_for([](const std::string& t) { return t.find("status") == std::string::npos; }));
  }
}

}  // namespace
