// The terminal back end at real terminals: random editing sessions typed in batches into edit in
// a tmux pane of 80 by 25 under several terminal types, the pane's text compared after every
// batch with the program's own screen for the keys so far (a headless run of the same keys).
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

// 25 rows, each without its trailing blanks.
std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; rows.size() < 25 && std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  rows.resize(25);
  return rows;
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

class TerminalDifferential : public ::testing::TestWithParam<const char*>, public test::TmuxPane {
 protected:
  void SetUp() override {
    if (!test::kEditBinary) GTEST_SKIP() << "edit was not built";
    if (!test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
    dir_.write("T.TXT", test::session_file());
    fs::create_directory(fs::path(dir_.path()) / "run");
  }
  void TearDown() override { close(); }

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

  void run_session(const char* term, unsigned seed, int count) {
    SCOPED_TRACE(std::string("TERM=") + term + " seed " + std::to_string(seed));
    // A server of its own for each session: one being ended may linger a moment.
    ASSERT_TRUE(
        open("edit-diff-" + std::to_string(::getpid()) + "-" + term + "-" + std::to_string(seed),
             dir_.path()));
    type("env TERM=" + std::string(term) + " " + test::shell_quoted(test::kEditBinary) + " T.TXT");
    press("Enter");
    ASSERT_TRUE(wait_for_text("HELP"));
    const std::vector<test::SessionKey> keys = test::session_keys(seed, count);
    std::size_t done = 0;
    for (int size : test::session_batches(seed, count)) {
      send(keys, done, done + static_cast<std::size_t>(size));
      done += static_cast<std::size_t>(size);
      const std::vector<std::string> want = screen_after(test::notation_of(keys, 0, done));
      if (!wait_for([&](const std::string& s) { return rows_of(s) == want; })) {
        ADD_FAILURE() << "after " << done << " keys:\n"
                      << differences(rows_of(screen()), want)
                      << "keys: " << test::notation_of(keys, 0, done);
        break;
      }
    }
    close();
  }

  test::TempDir dir_;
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

}  // namespace
