// A crash rescues a changed text from the fatal-signal handler: the built program with a
// fault made on purpose (tests/crashing_edit), headless from a key script. The text lands in
// notes.txt.save as a save would write it, standard error says so, and the process dies of
// the crash's own signal. A crash that breaks the line ring faults again in the rescue, which
// then ends at once and says the text could not be saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit_binary.h"
#include "test_host.h"

namespace {

#ifdef CRASHING_EDIT_BINARY
constexpr const char* kCrashingEdit = CRASHING_EDIT_BINARY;
#else
constexpr const char* kCrashingEdit = nullptr;
#endif

constexpr const char* kNotes = "hello world\r\nsecond line\r\n";

struct Crash {
  const char* kind;  // EDIT_CRASH
  int signal;
  const char* name;
};

// Runs the crashing program in dir with the environment given; 128 + the signal it died of,
// or its exit status.
int run_crashing(const test::TempDir& dir, const std::vector<std::string>& env,
                 const std::vector<std::string>& words) {
  const pid_t pid = test::start_program(kCrashingEdit, dir.path(), words, env);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

TEST(CrashRescue, KeepsTheChangedTextAndSaysWhere) {
  if (!kCrashingEdit) GTEST_SKIP() << "crashing_edit was not built";
  const Crash crashes[] = {
      {"SEGV", SIGSEGV, "SIGSEGV"}, {"FPE", SIGFPE, "SIGFPE"}, {"ABRT", SIGABRT, "SIGABRT"}};
  for (const Crash& c : crashes) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.write("notes.txt", kNotes);
    dir.write("notes.txt.save", "taken");  // the rescue never goes over a file
    dir.write("keys", "XY<Enter>Z<Down><Down>");
    // The sixth wait: the keys before it are taken, the text is changed.
    const int status = run_crashing(dir, {"EDIT_CRASH=" + std::string(c.kind), "EDIT_CRASH_AT=6"},
                                    {"--keys", "keys", "notes.txt"});
    EXPECT_EQ(status, 128 + c.signal) << *dir.read("err");
    EXPECT_EQ(dir.read("notes.txt"), kNotes);
    EXPECT_EQ(dir.read("notes.txt.save"), "taken");
    EXPECT_EQ(dir.read("notes.txt.save.1"), "XY\r\nZhello world\r\nsecond line\r\n");
    EXPECT_EQ(dir.read("err"), std::string("edit: stopped by ") + c.name +
                                   "; the changed text is saved in " +
                                   dir.file("notes.txt.save.1") + "\n");
  }
}

// Before any change there is nothing to rescue and nothing to say; a broken ring ends the rescue
// at once, with the crash's own signal.
TEST(CrashRescue, NothingToKeepOrARingBrokenByTheCrash) {
  if (!kCrashingEdit) GTEST_SKIP() << "crashing_edit was not built";
  struct Row {
    const char* at;
    const char* ring;
    const char* err;
  };
  const Row rows[] = {
      {"EDIT_CRASH_AT=1", "EDIT_CRASH_RING=0", ""},
      {"EDIT_CRASH_AT=3", "EDIT_CRASH_RING=1",
       "edit: stopped by SIGSEGV; the changed text could not be saved (the rescue itself "
       "failed)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.at);
    test::TempDir dir;
    dir.write("notes.txt", kNotes);
    dir.write("keys", "XY<Down>");
    EXPECT_EQ(run_crashing(dir, {row.at, row.ring}, {"--keys", "keys", "notes.txt"}),
              128 + SIGSEGV);
    EXPECT_EQ(dir.read("notes.txt"), kNotes);
    EXPECT_EQ(dir.read("err"), row.err);
  }
}

}  // namespace
