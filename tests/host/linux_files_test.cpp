// The built edit program on the files a Linux user has: long names, host paths, Linux text by
// default and the hint about Unix line ends on standard error under --dos.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
  const EditRun run = edit("<End> # ok<C-k>s<CR>", {"CMakeLists.txt"});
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
}

// A new file named on the command line is made under exactly that host name: a long one
// through an alias reserved for it, an MS-DOS one in the case it was typed in.
TEST_F(LinuxFiles, NewFilesAreMadeUnderTheNameAsTyped) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  struct Row {
    std::string word, host_name, status_line;
  };
  const Row rows[] = {
      {"notes-2025.md", "notes-2025.md", "C:NOTES-~1.MD"},
      {"./new-long-name.md", "new-long-name.md", "C:NEW-LO~1.MD"},
      {".bashrc-new", ".bashrc-new", "C:BASHRC~1"},
      {"LONGFILENAME.TXT", "LONGFILENAME.TXT", "C:LONGFI~1.TXT"},
      {"README.md", "README.md", "C:README.MD"},
      {"../x/Makefile", "Makefile", "C:MAKEFILE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    const fs::path folder = row.word.starts_with("../x/") ? root / "x" : root / "work";
    const EditRun run = edit("ytext<C-k>s<CR>", {"--unix", row.word});
    EXPECT_EQ(run.status, 124) << run.err;
    EXPECT_NE(run.screen.find(row.status_line), std::string::npos) << run.screen;
    EXPECT_EQ(read_file(folder / row.host_name), "text\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "no other file made";
    fs::remove(folder / row.host_name);
  }
}

// Of two files whose names differ only in case, the one named is the one edited and saved.
TEST_F(LinuxFiles, TheCaseTwinNamedIsTheFileEdited) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  for (const std::string word : {"./notes.txt", "notes.txt", "NOTES.TXT"}) {
    SCOPED_TRACE(word);
    write_file(root / "work" / "notes.txt", "lower\r\n");
    write_file(root / "work" / "NOTES.TXT", "upper\r\n");
    const EditRun run = edit("<End>!<C-k>x<CR>", {word});
    EXPECT_EQ(run.status, 0) << run.err;
    const bool lower = word != "NOTES.TXT";
    EXPECT_EQ(read_file(root / "work" / "notes.txt"), lower ? "lower!\r\n" : "lower\r\n");
    EXPECT_EQ(read_file(root / "work" / "NOTES.TXT"), lower ? "upper\r\n" : "upper!\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "work"), fs::directory_iterator()), 2);
  }
}

// In a deep folder the drive and folder put in front of a name would pass 64 characters: the
// name is refused, at the command line and at the save prompt, never cut into another name.
TEST_F(LinuxFiles, ACompletedNameIsNeverCutIntoAnother) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const std::string deep = std::string(49, 'd');  // C:\ddd...\ is 53 characters
  fs::create_directories(root / "work" / deep);
  write_file(root / "work" / deep / "abcdefg", "another file\r\n");
  write_file(root / "work" / deep / "mine.txt", "mine\r\n");
  const std::string cd = "C:\\" + deep;
  const EditRun start = edit("", {"--cd", cd, "ABCDEFGH.TXT"});
  EXPECT_EQ(start.status, 0) << start.err;
  EXPECT_NE(start.screen.find("File Description Cannot Be Greater Than 64 Characters"),
            std::string::npos)
      << start.screen;
  EXPECT_EQ(start.screen.find("another file"), std::string::npos) << start.screen;

  const EditRun save = edit("!<C-k>x ABCDEFGH.TXT<CR>MINE.TXT<CR>", {"--cd", cd, "MINE.TXT"});
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(read_file(root / "work" / deep / "abcdefg"), "another file\r\n");
  EXPECT_EQ(read_file(root / "work" / deep / "mine.txt"), "!mine\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "work" / deep), fs::directory_iterator()),
            2);
}

// With --dos a file with Unix line ends is read as MS-DOS reads it; after exit the host says
// once, on standard error, that without --dos it is read line by line. Other files, and runs
// without --dos, get no such line.
TEST_F(LinuxFiles, UnixLineEndsUnderDosAreNamedAfterExit) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(root / "work" / "unix.txt", "one\ntwo\n");
  write_file(root / "work" / "dos.txt", "one\r\ntwo\r\n");
  const EditRun unix_file = edit("", {"--dos", "unix.txt"});
  EXPECT_EQ(unix_file.status, 124);
  EXPECT_EQ(unix_file.err,
            "edit: unix.txt has Unix line ends (LF only); edit without --dos reads them as "
            "lines\n");
  EXPECT_NE(unix_file.screen.find("one\u25D9two\u25D9"), std::string::npos) << unix_file.screen;
  EXPECT_EQ(read_file(root / "work" / "unix.txt"), "one\ntwo\n");
  EXPECT_EQ(edit("<C-k>q", {"--dos", "dos.txt"}).err, "");
  EXPECT_EQ(edit("<C-k>q", {"unix.txt"}).err, "");
  EXPECT_EQ(edit("<C-k>q", {"--unix", "unix.txt"}).err, "");
  EXPECT_EQ(edit("", {"--dos", "../x/none.txt"}).err, "") << "no file read";
}

// The line limit counts the characters the program sees: 132 of them in UTF-8 take 262 bytes.
TEST_F(LinuxFiles, TheLineLimitCountsCharactersAsTheProgramSeesThem) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  std::string wide;
  for (int i = 0; i < 130; ++i) wide += "\xC3\xA9";
  write_file(root / "work" / "wide.txt", wide + "ab\nnext\n");
  write_file(root / "work" / "wider.txt", wide + "abc\nnext\n");
  const EditRun fits = edit("", {"wide.txt"});
  EXPECT_EQ(fits.status, 124) << fits.screen;
  EXPECT_NE(fits.screen.find("C:WIDE.TXT"), std::string::npos) << fits.screen;
  const EditRun refused = edit("", {"wider.txt"});
  EXPECT_EQ(refused.status, 0);
  EXPECT_NE(refused.screen.find("Contains Lines >132 Characters Wide"), std::string::npos);
}

// +LINE[,COLUMN] takes the cursor there before the first key of the script: the status line
// names the line and column, and the cursor's row holds that line. Lines past the end are the
// last line, columns past 132 are 132; the view is the program's own after its commands.
TEST_F(LinuxFiles, StartPositionIsReachedBeforeTheFirstKey) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  struct Row {
    int lines;
    std::string start;
    int line, column;
  };
  const Row rows[] = {
      {30, "+1", 1, 1},         {30, "+12", 12, 1},         {30, "+30", 30, 1},
      {30, "+31", 30, 1},       {30, "+999999", 30, 1},     {100, "+23", 23, 1},
      {100, "+45", 45, 1},      {100, "+57", 57, 1},        {100, "+99", 99, 1},
      {2730, "+2700", 2700, 1}, {2730, "+1500,9", 1500, 9}, {5, "+2,80", 2, 80},
      {5, "+2,81", 2, 81},      {5, "+3,200", 3, 132},      {0, "+4,3", 1, 3},
  };
  for (const Row& row : rows) {
    std::string text;
    for (int i = 1; i <= row.lines; ++i) text += "line " + std::to_string(i) + ".\n";
    write_file(root / "work" / "t.txt", text);
    const EditRun run = edit("", {row.start, "t.txt"});
    const std::string name = std::to_string(row.lines) + " lines, " + row.start;
    EXPECT_EQ(run.status, 124) << name << run.err;
    char want[32];
    std::snprintf(want, sizeof want, " L:%4d  C:%3d", row.line, row.column);
    EXPECT_TRUE(run.screen.starts_with(want)) << name << "\n" << run.screen;
    if (row.lines > 0 && row.column < 79) {
      EXPECT_NE(run.screen.find("\nline " + std::to_string(row.line) + "."), std::string::npos)
          << name << "\n"
          << run.screen;
    }
  }
}

// The start keys are the host's: the script's first key acts at the start position, and a key
// record holds the script's keys only, so replayed with the same +LINE it does the same.
TEST_F(LinuxFiles, StartPositionKeysAreNotRecorded) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(root / "work" / "t.txt", "one\ntwo\nthree\n");
  const std::string rec = (root / "rec").string();
  const EditRun run = edit("X<C-k>x<CR>", {"--record", rec, "+2,3", "t.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(root / "work" / "t.txt"), "one\ntwXo\nthree\n");
  EXPECT_EQ(read_file(rec), "X<C-k>x<CR>\n");
}

}  // namespace
