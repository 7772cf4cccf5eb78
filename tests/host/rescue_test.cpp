// The rescue of a changed text when edit is stopped from outside: where the rescue file goes
// and what it holds (in-process, over a whole program stack), then the built program stopped
// by SIGHUP and SIGTERM at a terminal (a tmux server of its own per test, skipped where tmux
// is missing; the only waits are polls for what should come) and in a headless run.
#include "host/rescue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include <utility>
#include <vector>

#include "edit_binary.h"
#include "editor_fixture.h"
#include "tmux_pane.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using test::kEditBinary;
using test::read_file;

unsigned mode_of(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// --- where the rescue goes (in-process)

// The status line names the file of spec_parts: the rescue goes beside its host file, with
// the first free suffix; where its folder does not exist, to the working directory.
TEST(RescueFile, GoesBesideTheEditedFileUnderTheFirstFreeName) {
  struct Case {
    const char* name;
    std::vector<std::string> host_files;  // in drive C before
    const char* dos_path;                 // what the status line names
    std::vector<std::string> rescues;     // three rescues in a row land here ("cwd/..." or C)
  };
  const Case cases[] = {
      {"an existing file",
       {"notes.txt"},
       "C:\\NOTES.TXT",
       {"notes.txt.save", "notes.txt.save.1", "notes.txt.save.2"}},
      {"the host name's own case", {"Notes.TXT"}, "C:\\NOTES.TXT", {"Notes.TXT.save"}},
      {"a new file, in lower case", {}, "C:\\NEW.TXT", {"new.txt.save"}},
      {"a name without extension", {"readme"}, "C:\\README.", {"readme.save"}},
      {"a subfolder", {"sub/a.txt"}, "C:\\SUB\\A.TXT", {"sub/a.txt.save"}},
      {"a folder that does not exist", {}, "C:\\NODIR\\X.TXT", {"cwd/x.txt.save"}},
      {"a drive that is not mounted", {}, "B:\\X.TXT", {"cwd/x.txt.save", "cwd/x.txt.save.1"}},
      {"a text without a name", {}, "C:\\.", {"cwd/edit.save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::EditorFixture f;
    test::TempDir cwd;
    for (const std::string& file : c.host_files) {
      fs::create_directories(fs::path(f.host_path(file)).parent_path());
      f.write_host_file(file, "old");
    }
    f.set_lines({"one", "", "three"});
    editor::parse_file_spec(c.dos_path, "C:\\", f.ed.spec_parts);
    f.ed.loaded_spec = editor::compose_file_spec(f.ed.spec_parts);
    for (const std::string& where : c.rescues) {
      const host::Rescue r = host::rescue_text(f.ed, {cwd.path()});
      const std::string want =
          where.starts_with("cwd/") ? cwd.file(where.substr(4)) : f.host_path(where);
      EXPECT_EQ(r.path, want);
      EXPECT_TRUE(r.complete()) << testing::PrintToString(r.failures);
      EXPECT_EQ(read_file(want), "one\r\n\r\nthree\r\n");
      EXPECT_EQ(mode_of(want), 0600u);
    }
    for (const std::string& file : c.host_files) EXPECT_EQ(f.read_host_file(file), "old");
  }
}

// Never over anything that is there: a symbolic link in the way (even one to nowhere) is
// passed over, not followed.
TEST(RescueFile, PassesOverALinkInTheWay) {
  test::EditorFixture f;
  test::TempDir cwd;
  f.write_host_file("notes.txt", "old");
  fs::create_symlink(f.host_path("notes.txt"), f.host_path("notes.txt.save"));
  fs::create_symlink(f.host_path("nowhere"), f.host_path("notes.txt.save.1"));
  f.set_lines({"new"});
  editor::parse_file_spec("C:\\NOTES.TXT", "C:\\", f.ed.spec_parts);
  const host::Rescue r = host::rescue_text(f.ed, {cwd.path()});
  EXPECT_EQ(r.path, f.host_path("notes.txt.save.2"));
  EXPECT_EQ(f.read_host_file("notes.txt.save.2"), "new\r\n");
  EXPECT_EQ(f.read_host_file("notes.txt"), "old");
  EXPECT_FALSE(fs::exists(f.host_path("nowhere")));
}

// While the save dialog holds a refused name, the edited file is the one loaded at start-up.
// A text of no lines is written as one empty line, as a save writes it.
TEST(RescueFile, ARefusedNameFallsBackToTheLoadedFile) {
  test::EditorFixture f;
  test::TempDir cwd;
  f.set_lines({});
  f.ed.loaded_spec = "C:\\NOTES.TXT";
  editor::parse_file_spec("FOO*", "C:\\", f.ed.spec_parts);
  ASSERT_FALSE(f.ed.spec_parts.error.empty());
  const host::Rescue r = host::rescue_text(f.ed, {cwd.path()});
  EXPECT_EQ(r.path, f.host_path("notes.txt.save"));
  EXPECT_EQ(f.read_host_file("notes.txt.save"), "\r\n");
}

// The fallback folders in turn: one that is gone is passed over with its reason.
TEST(RescueFile, GoesToTheNextFallbackFolderThatTakesIt) {
  test::EditorFixture f;
  test::TempDir home;
  f.set_lines({"text"});
  editor::parse_file_spec("B:\\X.TXT", "C:\\", f.ed.spec_parts);  // no folder beside it
  const std::string gone = home.file("gone");
  const host::Rescue r = host::rescue_text(f.ed, {gone, home.path()});
  EXPECT_TRUE(r.complete());
  EXPECT_EQ(r.path, home.file("x.txt.save"));
  EXPECT_EQ(read_file(r.path), "text\r\n");
  EXPECT_EQ(r.failures, std::vector<std::string>{gone + "/x.txt.save: No such file or directory"});
  EXPECT_EQ(host::rescue_report(SIGTERM, r),
            "edit: stopped by SIGTERM; the changed text is saved in " + r.path);
}

// A folder where every rescue name is taken is passed over; none of those files is touched.
TEST(RescueFile, AFolderWithEveryNameTakenIsPassedOver) {
  test::EditorFixture f;
  test::TempDir elsewhere;
  f.write_host_file("notes.txt", "old");
  f.write_host_file("notes.txt.save", "taken");
  for (int n = 1; n <= 999; ++n) f.write_host_file("notes.txt.save." + std::to_string(n), "taken");
  f.set_lines({"new"});
  editor::parse_file_spec("C:\\NOTES.TXT", "C:\\", f.ed.spec_parts);
  const host::Rescue r = host::rescue_text(f.ed, {elsewhere.path()});
  EXPECT_EQ(r.path, elsewhere.file("notes.txt.save"));
  EXPECT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(f.read_host_file("notes.txt.save"), "taken");
  EXPECT_EQ(f.read_host_file("notes.txt.save.999"), "taken");
}

// Under a file size limit no place takes the whole text: the largest part (the first) is
// kept, every other removed, and the report names each place and what is kept. With nothing
// written anywhere, nothing is kept.
TEST(RescueFile, APartThatFitsNowhereWholeIsSaidToBePartial) {
  struct Case {
    rlim_t limit;
    std::string report;  // with BESIDE and HOME for the two places
  };
  const Case cases[] = {
      {8,
       "the changed text could not be saved whole anywhere (BESIDE: File too large; HOME: "
       "File too large); only 8 of 21 bytes of it are saved in BESIDE"},
      {0,
       "the changed text could not be saved anywhere (BESIDE: File too large; HOME: File too "
       "large)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    test::EditorFixture f;
    test::TempDir home;
    f.write_host_file("notes.txt", "old");
    f.set_lines({"a longer text", "more"});
    editor::parse_file_spec("C:\\NOTES.TXT", "C:\\", f.ed.spec_parts);
    const std::string beside = f.host_path("notes.txt.save");
    const std::string in_home = home.file("notes.txt.save");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.limit, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      const host::Rescue r = host::rescue_text(f.ed, {home.path()});
      limit.rlim_cur = RLIM_INFINITY;  // for the report
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string report = host::rescue_report(SIGTERM, r);
      for (auto [from, to] : {std::pair{beside, "BESIDE"}, std::pair{in_home, "HOME"}})
        for (std::size_t at; (at = report.find(from)) != std::string::npos;)
          report.replace(at, from.size(), to);
      std::ofstream(home.file("report")) << report;
      ::_exit(r.complete() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(home.file("report")), "edit: stopped by SIGTERM; " + c.report);
    EXPECT_EQ(home.listing(), "report\n");
    if (c.limit > 0) {
      EXPECT_EQ(f.read_host_file("notes.txt.save"), "a longer");
    } else {
      EXPECT_FALSE(fs::exists(beside));
    }
  }
}

// --- the program stopped at a terminal

constexpr const char* kNotes = "hello world\r\nsecond line\r\n";

class RescueAtATerminal : public ::testing::Test, public test::TmuxPane {
 protected:
  void SetUp() override {
    if (!kEditBinary) GTEST_SKIP() << "edit was not built";
    if (!test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
    std::ofstream(dir_.file("notes.txt"), std::ios::binary) << kNotes;
    ASSERT_TRUE(open("edit-rescue-" + std::to_string(::getpid()), dir_.path()));
  }
  void TearDown() override { close(); }

  // Starts edit on notes.txt, standard error to the file err, then the status; waits for it
  // to show the file.
  void start_edit() {
    tmux("send-keys -t t -R");
    tmux("clear-history -t t");
    type(std::string(kEditBinary) + " notes.txt 2>err; echo \"status $?\"");
    press("Enter");
    ASSERT_TRUE(wait_for_text("C:NOTES.TXT")) << screen();
  }
  // Sends signal to edit and waits for it to end; its status as the shell saw it.
  std::string stop_edit(int signal) {
    const pid_t pid = edit_pid();
    if (pid <= 0) return "no edit";
    ::kill(pid, signal);
    std::string status;
    wait_for([&](const std::string& s) {
      const std::size_t at = s.find("\nstatus ");  // the line the shell prints
      if (at == std::string::npos) return false;
      status = s.substr(at + 1, s.find('\n', at + 1) - at - 1);
      return true;
    });
    tmux("send-keys -t t clear Enter");
    wait_for([](const std::string& s) { return s.find("status") == std::string::npos; });
    return status;
  }
  std::string said() { return read_file(dir_.file("err")); }

  test::TempDir dir_;
};

// SIGHUP, SIGTERM and then SIGINT (Ctrl-Break, with its halt report), each after typing: three
// rescue files, .save, .save.1 and .save.2, each with the whole text as a save writes it; one
// line on standard error; status 35; the file edited untouched.
TEST_F(RescueAtATerminal, EachStopOfAChangedTextWritesANewRescueFile) {
  struct Case {
    int signal;
    const char* typed;
    const char* file;
    const char* name;
  };
  const Case cases[] = {{SIGHUP, "XY", "notes.txt.save", "SIGHUP"},
                        {SIGTERM, "Z", "notes.txt.save.1", "SIGTERM"},
                        {SIGINT, "W", "notes.txt.save.2", "Ctrl-Break"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_edit();
    type(c.typed);
    ASSERT_TRUE(wait_for_text(std::string(c.typed) + "hello world")) << screen();
    EXPECT_EQ(stop_edit(c.signal), "status 35");
    EXPECT_EQ(dir_.read(c.file), std::string(c.typed) + kNotes);
    EXPECT_EQ(mode_of(dir_.file(c.file)), 0600u);
    EXPECT_EQ(said(), std::string("edit: stopped by ") + c.name +
                          "; the changed text is saved in " + dir_.file(c.file) + "\n");
    EXPECT_EQ(dir_.read("notes.txt"), kNotes);
  }
  EXPECT_EQ(dir_.listing(), "err\nnotes.txt\nnotes.txt.save\nnotes.txt.save.1\nnotes.txt.save.2\n");
}

TEST_F(RescueAtATerminal, AnUnchangedTextWritesNothing) {
  for (int signal : {SIGHUP, SIGTERM}) {
    start_edit();
    EXPECT_EQ(stop_edit(signal), "status 35");
    EXPECT_EQ(said(), "");
  }
  EXPECT_EQ(dir_.listing(), "err\nnotes.txt\n");
}

// Whether the process still runs (has not ended; without a parent that reaps it, it may stay
// a zombie for a while).
bool running(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end_of_name = stat.rfind(')');
  return end_of_name != std::string::npos && stat.size() > end_of_name + 2 &&
         stat[end_of_name + 2] != 'Z';
}

// The terminal itself goes away (its window is closed): the text is rescued all the same.
TEST_F(RescueAtATerminal, ATerminalThatGoesAwayRescuesTheText) {
  start_edit();
  const pid_t pid = edit_pid();
  ASSERT_GT(pid, 0);
  tmux("send-keys -t t -l XY");
  ASSERT_TRUE(wait_for_text("XYhello world")) << screen();
  close();
  for (int i = 0; i < 200 && running(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(running(pid));
  EXPECT_EQ(dir_.read("notes.txt.save"), std::string("XY") + kNotes);
  EXPECT_EQ(dir_.read("notes.txt"), kNotes);
}

// --- a headless run

// A key script run takes SIGTERM and SIGHUP too. One that is pending when edit starts (blocked
// in the child, so it waits for edit) is acted on at the program's first DOS call, before it
// has drawn anything: the run ends with 35, the screen is still written, and the text, not
// even loaded, is not rescued.
TEST(RescueHeadless, AStopSignalEndsTheRunWithItsDumps) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  for (int signal : {SIGTERM, SIGHUP}) {
    test::TempDir dir;
    dir.write("notes.txt", kNotes);
    dir.write("keys", "XY<C-k>x<Enter>");
    const pid_t pid = ::fork();
    if (pid == 0) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signal);
      ::sigprocmask(SIG_BLOCK, &set, nullptr);
      ::raise(signal);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      const char* argv[] = {kEditBinary, "--keys",    "keys", "--screen",
                            "screen",    "notes.txt", nullptr};
      ::execve(kEditBinary, const_cast<char* const*>(argv), environ);
      ::_exit(127);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "killed by " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 35);
    EXPECT_EQ(dir.read("screen"), std::string(25, '\n'));
    EXPECT_EQ(dir.read("notes.txt"), kNotes);
    EXPECT_EQ(dir.listing(), "keys\nnotes.txt\nscreen\n");
  }
}

// A rescue writes the text as a save of the edited file would: a Linux text file gets its LF
// line ends and UTF-8 back, an MS-DOS one its CR LF and code page bytes.
TEST(RescueHeadless, TheTextKeepsTheFormOfItsFile) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  struct Row {
    const char* what;
    std::vector<std::string> options;
    std::string file, rescued;
  };
  const Row rows[] = {
      {"Linux text", {}, "caf\u00e9\nsecond\n", "Xcaf\u00e9\nsecond\n"},
      {"MS-DOS text", {}, "caf\x82\r\nsecond\r\n", "Xcaf\x82\r\nsecond\r\n"},
      {"--dos", {"--dos"}, "caf\u00e9\r\nsecond\r\n", "Xcaf\u00e9\r\nsecond\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempDir dir;
    dir.write("notes.txt", row.file);
    dir.write("keys", "X<Break>");
    std::vector<std::string> words = {"--keys", "keys"};
    words.insert(words.end(), row.options.begin(), row.options.end());
    words.push_back("notes.txt");
    const test::EditRun run = test::run_edit(words, dir.path());
    EXPECT_EQ(run.status, 35) << run.err;
    EXPECT_EQ(dir.read("notes.txt.save"), row.rescued) << run.err;
    EXPECT_EQ(dir.read("notes.txt"), row.file);
  }
}

}  // namespace
