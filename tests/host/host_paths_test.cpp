// Host paths as the file to edit: which words are host paths, the drive C they give and the
// name the program is given, and the faults.
#include "host/host_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "test_host.h"

namespace host {
namespace {

namespace fs = std::filesystem;

struct HostPaths : ::testing::Test {
  fs::path root;
  std::string work;  // the working directory, root/work
  HostPaths() {
    std::string pattern = (fs::temp_directory_path() / "edit-paths-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "work" / "sub");
    fs::create_directories(root / "x");
    for (const char* file : {"work/CMakeLists.txt", "work/notes.txt", "x/notes.txt", "x/.bashrc"})
      std::ofstream(root / file) << "text\r\n";
    work = (root / "work").string();
  }
  ~HostPaths() override { fs::remove_all(root); }

  // The options for words after the host path was taken, and its error.
  std::pair<Options, std::string> take(std::vector<std::string> words) {
    ParsedOptions p = parse_options(words, work);
    EXPECT_EQ(p.error, "");
    std::string error = take_host_path(p.options, work);
    return {p.options, error};
  }
  // The program's command line for options, on a drive set up as the run sets it up.
  static std::string tail(const Options& o, platform::Dos& dos) {
    for (const DriveMount& d : o.drives) EXPECT_TRUE(dos.mount(d.letter, d.directory));
    EXPECT_TRUE(dos.set_current(o.current));
    return program_command_tail(o, dos);
  }
  static std::string drive_c(const Options& o) {
    for (const DriveMount& d : o.drives)
      if (d.letter == 'C') return fs::weakly_canonical(d.directory).string();
    return "";
  }
};

TEST_F(HostPaths, HostPathsMountTheirFolderAndPassTheProgramsName) {
  struct Row {
    std::string file;
    std::string folder;  // below root
    std::string tail;    // the program's command line
  };
  const Row rows[] = {
      {"../x/notes.txt", "x", " C:\\notes.txt more"},
      {"../x/.bashrc", "x", " C:\\BASHRC~1 more"},
      {"CMakeLists.txt", "work", " C:\\CMAKEL~1.TXT more"},
      {"./notes.txt", "work", " C:\\notes.txt more"},
      {"sub/new.txt", "work/sub", " C:\\new.txt more"},
      {"notes.txt", "work", " notes.txt more"},  // MS-DOS names stay as they are
      {"C:\\DOCS\\LETTER", "work", " C:\\DOCS\\LETTER more"},
      // New names MS-DOS refuses only for their length or dots get an alias of their own.
      {"LONGFILENAME.TXT", "work", " C:\\LONGFI~1.TXT more"},
      {"notes-2025.md", "work", " C:\\NOTES-~1.MD more"},
      {".bashrc-new", "work", " C:\\BASHRC~1 more"},
      {"sub/New-Long-Name.md", "work/sub", " C:\\NEW-LO~1.MD more"},
      {"FOO*", "work", " FOO* more"},  // the program says what is wrong with it
  };
  for (const Row& row : rows) {
    const auto [options, error] = take({row.file, "more"});
    EXPECT_EQ(error, "") << row.file;
    EXPECT_EQ(drive_c(options), fs::weakly_canonical(root / row.folder).string()) << row.file;
    test::TestMachine t;
    EXPECT_EQ(tail(options, t.machine.dos()), row.tail) << row.file;
  }
  const auto [absolute, error] = take({(root / "x" / "notes.txt").string()});
  EXPECT_EQ(error, "");
  EXPECT_EQ(drive_c(absolute), fs::weakly_canonical(root / "x").string());
  test::TestMachine t;
  EXPECT_EQ(tail(absolute, t.machine.dos()), " C:\\notes.txt");
}

// The name given out for FILE names that host file for the whole run: a case twin's alias, a
// new name's case as typed, a new long name's exact host name.
TEST_F(HostPaths, TheNameGivenOutIsTheFileNamed) {
  std::ofstream(root / "work" / "NOTES.TXT") << "other\r\n";
  struct Row {
    std::string file;
    std::string tail;
    std::string host_name;  // what the program's name is on the host
  };
  const Row rows[] = {
      {"./notes.txt", " C:\\NOTES~1.TXT", "notes.txt"},
      {"notes.txt", " NOTES~1.TXT", "notes.txt"},
      {"NOTES.TXT", " NOTES.TXT", "NOTES.TXT"},
      {"README.md", " README.md", "README.md"},
      {"notes-2025.md", " C:\\NOTES-~1.MD", "notes-2025.md"},
  };
  for (const Row& row : rows) {
    const auto [options, error] = take({row.file});
    EXPECT_EQ(error, "") << row.file;
    test::TestMachine t;
    platform::Dos& dos = t.machine.dos();
    const std::string program_tail = tail(options, dos);
    EXPECT_EQ(program_tail, row.tail) << row.file;
    std::string dos_name = program_tail.substr(1);
    for (char& c : dos_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(dos.host_path(dos_name), work + "/" + row.host_name) << row.file;
  }
}

TEST_F(HostPaths, FaultsAreOneLineEach) {
  struct Row {
    std::vector<std::string> words;
    std::string names;
  };
  const Row rows[] = {
      {{"--drive", "C=" + work, "../x/notes.txt"}, "leave out --drive C="},
      {{"--drive", "C=" + work, "CMakeLists.txt"}, "leave out --drive C="},
      {{"../nowhere/notes.txt"}, "../nowhere/notes.txt: no such folder ../nowhere"},
      {{"../x/"}, "../x/: is a folder"},
      {{"./sub"}, "./sub: is a folder"},
  };
  for (const Row& row : rows) {
    const auto [options, error] = take(row.words);
    EXPECT_NE(error.find(row.names), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  const auto [with_d, error] = take({"--drive", "D=" + work, "../x/notes.txt"});
  EXPECT_EQ(error, "") << "another drive is no conflict";
}

}  // namespace
}  // namespace host
