// The terminal back end at real terminals: random editing sessions typed in batches into edit in
// a tmux pane under several terminal types and sizes, the pane's text compared after every
// batch with the program's own screen for the keys so far (a headless run of the same keys):
// all of it in a pane of 80 by 25 or more, else the part a smaller pane can show (its first
// row the status row, then a run of the rows below, a run of columns).
// Skipped where tmux is missing. A session of 800 keys per type here (the rows that once went
// wrong showed after 687); for long ones, tests/tools/terminal_soak.sh, or:
//   EDIT_SOAK_KEYS=3000 EDIT_SOAK_SEEDS=5 build/tests/host_tests --gtest_filter='*TerminalDiff*'
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "edit_binary.h"
#include "host/random_session.h"
#include "test_host.h"
#include "tmux_pane.h"

namespace {

namespace fs = std::filesystem;

int from_environment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// count rows, each without its trailing blanks.
std::vector<std::string> rows_of(const std::string& text, std::size_t count = 25) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; rows.size() < count && std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  rows.resize(count);
  return rows;
}

std::string trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The screen's rows as a pane of rows by columns shows them, the window's top row top (the
// screen row on the pane's second row) and its first column left; a pane of 80 by 25 or more
// shows it all at its top left.
std::vector<std::string> seen_in(const std::vector<std::string>& screen, int rows, int columns,
                                 int top, int left) {
  std::vector<std::string> seen(static_cast<std::size_t>(rows));
  if (rows >= 25 && columns >= 80) {
    std::copy(screen.begin(), screen.end(), seen.begin());
    return seen;
  }
  const auto part = [&](int r) {
    const std::string& row = screen[static_cast<std::size_t>(r)];
    const auto from = static_cast<std::size_t>(left);
    return from < row.size() ? trimmed(row.substr(from, static_cast<std::size_t>(columns))) : "";
  };
  seen[0] = part(0);
  for (int t = 1; t < rows; ++t) seen[static_cast<std::size_t>(t)] = part(top + t - 1);
  return seen;
}

// Whether the pane shows the screen through some window of its size.
bool shows(const std::vector<std::string>& pane, const std::vector<std::string>& screen, int rows,
           int columns) {
  const int view_rows = std::min(rows, 25), view_columns = std::min(columns, 80);
  for (int top = 1; top <= 25 - (view_rows - 1); ++top)
    for (int left = 0; left <= 80 - view_columns; ++left)
      if (seen_in(screen, rows, view_columns, top, left) == pane) return true;
  return false;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += "  '" + row + "'\n";
  return out;
}

std::string differences(const std::vector<std::string>& pane,
                        const std::vector<std::string>& want) {
  std::string out;
  for (std::size_t r = 0; r < want.size(); ++r)
    if (pane[r] != want[r])
      out += "row " + std::to_string(r + 1) + "\n  terminal '" + pane[r] + "'\n  screen   '" +
             want[r] + "'\n";
  return out;
}

class DifferentialSession : public test::TmuxPane {
 protected:
  // False (the test to be skipped) where there is nothing to run.
  bool prepare() {
    if (!test::kEditBinary || !test::have_tmux()) return false;
    dir_.write("T.TXT", test::session_file());
    fs::create_directory(fs::path(dir_.path()) / "run");
    return true;
  }

  // The program's own screen after keys (headless, on a fresh copy of the file).
  std::vector<std::string> screen_after(const std::string& keys) {
    const fs::path run = fs::path(dir_.path()) / "run";
    test::write_file(run / "T.TXT", test::session_file());
    test::write_file(fs::path(dir_.path()) / "keys", keys);
    const std::string command = test::shell_quoted(test::kEditBinary) +
                                " --drive C=" + test::shell_quoted(run.string()) + " --keys " +
                                test::shell_quoted(dir_.file("keys")) + " --screen " +
                                test::shell_quoted(dir_.file("screen")) + " T.TXT >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    return rows_of(*dir_.read("screen"));
  }

  // Types the keys, one tmux call for the batch.
  void send(const std::vector<test::SessionKey>& keys, std::size_t from, std::size_t to) {
    std::string command;
    for (std::size_t i = from; i < to; ++i) {
      const std::string tmux = keys[i].tmux;
      if (tmux.starts_with("C-q -l ")) {
        command += " send-keys -t t C-q \\; send-keys -t t -l " +
                   test::shell_quoted(tmux.substr(7)) + " \\;";
      } else if (tmux.starts_with("-l ")) {
        command += " send-keys -t t -l " + test::shell_quoted(tmux.substr(3)) + " \\;";
      } else {
        command += " send-keys -t t " + tmux + " \\;";
      }
    }
    command.resize(command.size() - 3);
    tmux(command);
  }

  void run_session(const char* term, unsigned seed, int count, int columns = 80, int rows = 25) {
    SCOPED_TRACE(std::string("TERM=") + term + " " + std::to_string(columns) + "x" +
                 std::to_string(rows) + " seed " + std::to_string(seed));
    // A server of its own for each session: one being ended may linger a moment.
    ASSERT_TRUE(open("edit-diff-" + std::to_string(::getpid()) + "-" + term + "-" +
                         std::to_string(columns) + "x" + std::to_string(rows) + "-" +
                         std::to_string(seed),
                     dir_.path(), columns, rows));
    type("env TERM=" + std::string(term) + " " + test::shell_quoted(test::kEditBinary) + " T.TXT");
    press("Enter");
    ASSERT_TRUE(wait_for_text("C:T.TXT"));
    const std::vector<test::SessionKey> keys = test::session_keys(seed, count);
    std::size_t done = 0;
    for (int size : test::session_batches(seed, count)) {
      send(keys, done, done + static_cast<std::size_t>(size));
      done += static_cast<std::size_t>(size);
      const std::vector<std::string> want = screen_after(test::notation_of(keys, 0, done));
      const auto count = static_cast<std::size_t>(rows);
      if (!wait_for([&](const std::string& s) {
            return shows(rows_of(s, count), want, rows, columns);
          })) {
        const std::vector<std::string> pane = rows_of(screen(), count);
        ADD_FAILURE() << "after " << done << " keys:\n"
                      << (rows >= 25 && columns >= 80
                              ? differences(pane, want)
                              : "pane:\n" + joined(pane) + "screen:\n" + joined(want))
                      << "keys: " << test::notation_of(keys, 0, done);
        break;
      }
    }
    close();
  }

  test::TempDir dir_;
};

class TerminalDifferential : public ::testing::TestWithParam<const char*>,
                             public DifferentialSession {
 protected:
  void SetUp() override {
    if (!prepare()) GTEST_SKIP() << "edit was not built, or tmux is not installed";
  }
  void TearDown() override { close(); }
};

TEST_P(TerminalDifferential, PaneShowsTheProgramsScreenAfterEveryBatch) {
  const int keys = from_environment("EDIT_SOAK_KEYS", 800);
  const int seeds = from_environment("EDIT_SOAK_SEEDS", 1);
  for (unsigned seed = 1; seed <= static_cast<unsigned>(seeds) && !HasFailure(); ++seed)
    run_session(GetParam(), seed, keys);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalDifferential,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "vt100",
                                           "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// Panes of other sizes: the usual 80 by 24 (and a tmux pane in it, 80 by 23), a small one,
// the smallest, and a large one.
struct PaneSize {
  const char* term;
  int columns, rows;
};

class TerminalSizes : public ::testing::TestWithParam<PaneSize>, public DifferentialSession {
 protected:
  void SetUp() override {
    if (!prepare()) GTEST_SKIP() << "edit was not built, or tmux is not installed";
  }
  void TearDown() override { close(); }
};

TEST_P(TerminalSizes, PaneShowsThePartOfTheProgramsScreenItHasRoomFor) {
  const int keys = from_environment("EDIT_SOAK_KEYS", 800);
  const int seeds = from_environment("EDIT_SOAK_SEEDS", 1);
  const PaneSize& size = GetParam();
  for (unsigned seed = 1; seed <= static_cast<unsigned>(seeds) && !HasFailure(); ++seed)
    run_session(size.term, seed, keys, size.columns, size.rows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizes,
                         ::testing::Values(PaneSize{"xterm-256color", 80, 24},
                                           PaneSize{"tmux-256color", 80, 23},
                                           PaneSize{"xterm-256color", 60, 20},
                                           PaneSize{"screen", 60, 20}, PaneSize{"vt100", 40, 10},
                                           PaneSize{"xterm-256color", 120, 40}),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name + "_" + std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
