// The built edit program on the files a Linux user has: long names, host paths and the hint
// about Unix line ends on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "edit_binary.h"

namespace {

namespace fs = std::filesystem;

using test::kEditBinary;
using test::read_file;
using test::write_file;

struct EditRun : test::EditRun {
  std::string screen;
};

// A scratch folder: work/ is where edit starts, x/ lies beside it.
struct LinuxFiles : ::testing::Test {
  fs::path root;
  LinuxFiles() {
    std::string pattern = (fs::temp_directory_path() / "edit-linux-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "work");
    fs::create_directories(root / "x");
  }
  ~LinuxFiles() override { fs::remove_all(root); }

  // Runs edit in work/ with the key script keys and the words after it.
  EditRun edit(const std::string& keys, std::vector<std::string> words) {
    write_file(root / "keys", keys);
    std::vector<std::string> all{"--keys", (root / "keys").string(), "--screen",
                                 (root / "screen").string()};
    all.insert(all.end(), words.begin(), words.end());
    EditRun run{test::run_edit(all, root / "work"), ""};
    run.screen = read_file(root / "screen");
    fs::remove(root / "screen");
    return run;
  }
};

TEST_F(LinuxFiles, ALongNameIsOpenedAndSavedUnderItsAliasWithItsModeKept) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const fs::path file = root / "work" / "CMakeLists.txt";
  write_file(file, "project(x)\n");
  ::chmod(file.c_str(), 0751);
  const EditRun run = edit("<End> # ok<C-k>s<CR>", {"--unix", "CMakeLists.txt"});
  EXPECT_EQ(run.status, 124) << run.err;
  EXPECT_NE(run.screen.find("C:CMAKEL~1.TXT"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("project(x) # ok"), std::string::npos) << run.screen;
  EXPECT_EQ(read_file(file), "project(x) # ok\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751u);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "work"), fs::directory_iterator()), 1);
}

TEST_F(LinuxFiles, HostPathsOpenTheirFiles) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(root / "x" / "notes.txt", "beside\r\n");
  const EditRun relative = edit("<End>!<C-k>x<CR>", {"../x/notes.txt"});
  EXPECT_EQ(relative.status, 0) << relative.err;
  EXPECT_EQ(read_file(root / "x" / "notes.txt"), "beside!\r\n");
  const EditRun absolute = edit("", {(root / "x" / "notes.txt").string()});
  EXPECT_EQ(absolute.status, 124) << absolute.err;
  EXPECT_NE(absolute.screen.find("beside!"), std::string::npos) << absolute.screen;

  const EditRun conflict = edit("", {"--drive", "C=.", "../x/notes.txt"});
  EXPECT_EQ(conflict.status, 2);
  EXPECT_EQ(conflict.err,
            "edit: ../x/notes.txt is a host path, whose folder becomes drive C: leave out "
            "--drive C=\n");
  const EditRun missing = edit("", {"../y/notes.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "edit: ../y/notes.txt: no such folder ../y\n");
  // No host file of that name: the program's own message about MS-DOS names stands.
  const EditRun long_name = edit("", {"LONGFILENAME.TXT"});
  EXPECT_EQ(long_name.status, 0) << long_name.err;
  EXPECT_NE(long_name.screen.find("Filename Must <= 8 Characters"), std::string::npos);
}

// Without --unix a file with Unix line ends is read as ever; after exit the host says
// once, on standard error, that --unix reads it line by line. Other files get no such line.
TEST_F(LinuxFiles, UnixLineEndsWithoutUnixAreNamedAfterExit) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(root / "work" / "unix.txt", "one\ntwo\n");
  write_file(root / "work" / "dos.txt", "one\r\ntwo\r\n");
  const EditRun unix_file = edit("<C-k>q", {"unix.txt"});
  EXPECT_EQ(unix_file.status, 0);
  EXPECT_EQ(unix_file.err,
            "edit: unix.txt has Unix line ends (LF only); edit --unix reads them as lines\n");
  EXPECT_EQ(read_file(root / "work" / "unix.txt"), "one\ntwo\n");
  EXPECT_EQ(edit("<C-k>q", {"dos.txt"}).err, "");
  EXPECT_EQ(edit("<C-k>q", {"--unix", "unix.txt"}).err, "");
  EXPECT_EQ(edit("", {"../x/none.txt"}).err, "") << "no file read";
}

// The line limit counts the characters the program sees: 132 of them in UTF-8 take 262 bytes.
TEST_F(LinuxFiles, TheLineLimitCountsCharactersAsTheProgramSeesThem) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "\xC3\xA9";
  write_file(root / "work" / "wide.txt", wide + "ab\nnext\n");
  write_file(root / "work" / "wider.txt", wide + "abc\nnext\n");
  const EditRun fits = edit("", {"--unix", "wide.txt"});
  EXPECT_EQ(fits.status, 124) << fits.screen;
  EXPECT_NE(fits.screen.find("C:WIDE.TXT"), std::string::npos) << fits.screen;
  const EditRun refused = edit("", {"--unix", "wider.txt"});
  EXPECT_EQ(refused.status, 0);
  EXPECT_NE(refused.screen.find("Contains Lines >132 Characters Wide"), std::string::npos);
}

}  // namespace
