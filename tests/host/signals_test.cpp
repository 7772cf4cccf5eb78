// Signals while the program is busy, not waiting for a key: in-process, a headless run takes
// SIGINT, SIGTERM and SIGHUP at any DOS call; then the built program, signalled in the middle
// of a key script taken at full speed and in the middle of a long load. Ctrl-Break ends it
// with the halt report and 35, SIGTERM and SIGHUP with 35, and a changed text is rescued either
// way. The only waits are polls for what should come (a file changed, bytes read), with a
// generous limit for a program that would not end.
#include <gtest/gtest.h>
#include <signal.h>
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

#include "console/font.h"
#include "edit_binary.h"
#include "host/headless_signals.h"
#include "host/script_host.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "test_host.h"

namespace {

using test::kEditBinary;

constexpr int kStopped = 35;

// What a DOS call ends in, once the signal is pending.
std::string outcome_of_a_dos_call(platform::Machine& m) {
  try {
    m.dos().current_drive();
    return "goes on";
  } catch (const platform::ProcessExit& e) {
    return "exit " + std::to_string(e.code);
  } catch (const platform::InputExhausted&) {
    return "run ends";
  }
}

// No key is waited for here: the first DOS call takes the signal. SIGINT is Ctrl-Break, which
// DOS's own handler (none is installed) ends with 35; one ignored when the run starts stays
// ignored.
TEST(HeadlessSignals, AreTakenAtAnyDosCall) {
  struct Row {
    int signal;
    bool ignored_before;
    const char* outcome;
    int stop_signal;
  };
  const Row rows[] = {
      {SIGINT, false, "exit 35", 0},
      {SIGTERM, false, "run ends", SIGTERM},
      {SIGHUP, false, "run ends", SIGHUP},
      {SIGINT, true, "goes on", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.signal);
    struct sigaction old {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (row.ignored_before) ::sigaction(row.signal, &ignore, &old);
    {
      host::ScriptHost keys({});
      host::HeadlessSignals link(keys);
      platform::Machine m(link, console::glyph_table.data());
      ::raise(row.signal);
      EXPECT_EQ(outcome_of_a_dos_call(m), row.outcome);
      EXPECT_EQ(link.stop_signal(), row.stop_signal);
      EXPECT_EQ(m.break_taken(), row.signal == SIGINT && !row.ignored_before);
    }
    if (row.ignored_before) ::sigaction(row.signal, &old, nullptr);
  }
}

// --- the built program

constexpr const char* kNotes = "hello world\r\nsecond line\r\n";

// Polls every few milliseconds for up to 30 seconds.
bool poll_for(const std::function<bool()>& done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// edit started in dir with words, standard error to dir/err.
pid_t start_edit(const test::TempDir& dir, const std::vector<std::string>& words) {
  return test::start_program(kEditBinary, dir.path(), words);
}

// The exit status once it has ended, 128 + the signal that killed it, or -1 when it would not
// end (it is killed then).
int finish(pid_t pid) {
  int wstatus = 0;
  if (!poll_for([&] { return ::waitpid(pid, &wstatus, WNOHANG) == pid; })) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &wstatus, 0);
    return -1;
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// The processor time process pid has used so far, in clock ticks (utime and stime of
// /proc/PID/stat), or -1 once it has ended.
long long cpu_ticks(pid_t pid) {
  const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end_of_name + 2));
  std::string state, skipped;
  fields >> state;                                 // field 3
  for (int i = 4; i < 14; ++i) fields >> skipped;  // up to utime, field 14
  long long utime = 0, stime = 0;
  if (state == "Z" || !(fields >> utime >> stime)) return -1;
  return utime + stime;
}

struct Stop {
  int signal;
  const char* by;         // as standard error names it
  const char* on_screen;  // what the final screen holds
};
const Stop kStops[] = {
    {SIGINT, "Ctrl-Break", "Program Halted"}, {SIGTERM, "SIGTERM", "XYhello world"},
    {SIGHUP, "SIGHUP", "XYhello world"},      {SIGQUIT, "SIGQUIT", "XYhello world"},
    {SIGUSR1, "SIGUSR1", "XYhello world"},    {SIGXCPU, "SIGXCPU", "XYhello world"},
    {SIGPIPE, "SIGPIPE", "XYhello world"},
};

// The script saves, types one more character and then moves up and down a million times, taken
// as fast as they go. The signal comes once the save is seen on disk and the program has
// worked a tenth of a second of processor time more, far more than the one key after the save
// needs, and far less than the rest of the script.
TEST(SignalsThroughTheProgram, StopAKeyScriptRunningAtFullSpeed) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  std::string keys = "X<C-k>s<Enter>Y";
  for (int i = 0; i < 1000000; ++i) keys += "<Down><Up>";
  for (const Stop& stop : kStops) {
    SCOPED_TRACE(stop.by);
    test::TempDir dir;
    dir.write("notes.txt", kNotes);
    dir.write("keys", keys);
    const pid_t pid = start_edit(dir, {"--keys", "keys", "--screen", "screen", "notes.txt"});
    ASSERT_TRUE(poll_for([&] { return dir.read("notes.txt") != kNotes; }));
    const long long saved_at = cpu_ticks(pid);
    const long long tenth = ::sysconf(_SC_CLK_TCK) / 10;
    ASSERT_TRUE(poll_for([&] { return cpu_ticks(pid) < 0 || cpu_ticks(pid) >= saved_at + tenth; }));
    ::kill(pid, stop.signal);
    EXPECT_EQ(finish(pid), kStopped) << *dir.read("err");
    EXPECT_EQ(dir.read("notes.txt"), std::string("X") + kNotes);
    EXPECT_EQ(dir.read("notes.txt.save"), std::string("XY") + kNotes);
    EXPECT_EQ(dir.read("err"), std::string("edit: stopped by ") + stop.by +
                                   "; the changed text is saved in " + dir.file("notes.txt.save") +
                                   "\n");
    EXPECT_NE(dir.read("screen")->find(stop.on_screen), std::string::npos) << *dir.read("screen");
  }
}

}  // namespace
