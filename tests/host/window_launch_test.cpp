// edit --window runs the window program in its place: beside edit, else in the libexec folder
// reached from edit's own, with the same words; what stands in the way is one line, status 2.
// Driven through copies of the built edit beside stand-in window programs (shell scripts).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "edit_binary.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;

#ifdef EDIT_HAS_WINDOW_PROGRAM

// A stand-in window program that writes tag and then its words, one a line, to words.txt in
// the folder it is run from, and ends with status 7.
void stand_in(const fs::path& path, const std::string& tag) {
  fs::create_directories(path.parent_path());
  test::write_file(path, "#!/bin/sh\n{ echo " + tag +
                             "; for w in \"$@\"; do printf '%s\\n' \"$w\"; done; } >words.txt\n"
                             "exit 7\n");
  fs::permissions(path, fs::perms(0755));
}

bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(WindowLaunch, RunsTheWindowProgramWithTheSameWords) {
  test::TempDir dir;
  const fs::path root(dir.path());
  fs::create_directory(root / "bin");
  const fs::path edit = test::copy_of_binary(root / "bin");
  ASSERT_FALSE(edit.empty());
  const fs::path libexec = root / "bin" / EDIT_WINDOW_FROM_BINDIR / "edit-window";
  stand_in(libexec, "libexec");
  const std::vector<std::string> words{"--window", "--scale", "2", "A B.TXT"};

  // Only in the libexec folder of the install: that one runs, given every word as it was.
  test::EditRun run = test::run_program(edit, words, root);
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_EQ(test::read_file(root / "words.txt"), "libexec\n--window\n--scale\n2\nA B.TXT\n");

  // One beside edit comes first.
  stand_in(root / "bin" / "edit-window", "beside");
  run = test::run_program(edit, words, root);
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_EQ(test::read_file(root / "words.txt"), "beside\n--window\n--scale\n2\nA B.TXT\n");

  // A command line edit refuses is refused by edit itself, before any window program runs.
  fs::remove(root / "words.txt");
  run = test::run_program(edit, {"--window", "--scale", "99"}, root);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(one_line(run.err)) << run.err;
  EXPECT_FALSE(fs::exists(root / "words.txt"));
}

TEST(WindowLaunch, AWindowProgramThatCannotRunIsOneLineAndStatus2) {
  if (fs::exists(fs::path(EDIT_WINDOW_LIBEXECDIR) / "edit-window"))
    GTEST_SKIP() << "a window program is installed on this machine";
  struct Case {
    const char* what;
    const char* content;  // of bin/edit-window; null: none there
    fs::perms mode;
    const char* says;
  };
  const Case cases[] = {
      {"none anywhere", nullptr, fs::perms::none, "the window program is not installed"},
      {"not executable", "#!/bin/sh\nexit 0\n", fs::perms(0644), "Permission denied"},
      {"not a program", "\x01\x02garbage", fs::perms(0755), "Exec format error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path folder(dir.path());
    const fs::path edit = test::copy_of_binary(folder);
    ASSERT_FALSE(edit.empty());
    if (c.content) {
      test::write_file(folder / "edit-window", c.content);
      fs::permissions(folder / "edit-window", c.mode);
    }
    const test::EditRun run = test::run_program(edit, {"--window", "A.TXT"}, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(one_line(run.err)) << run.err;
    EXPECT_EQ(run.err.rfind("edit: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

#else

TEST(WindowLaunch, ABuildWithoutTheWindowSaysSo) {
  test::TempDir dir;
  const test::EditRun run = test::run_edit({"--window", "A.TXT"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "edit: this build has no window (--window needs SDL2)\n");
}

#endif

}  // namespace
