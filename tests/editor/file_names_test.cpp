// Splitting, checking and composing DOS file names, and the current directory from DOS.
#include "editor/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_fixture.h"
#include "support/directory.h"

namespace {

using editor::compose_file_spec;
using editor::FileSpec;
using editor::parse_file_spec;

struct SpecCase {
  std::string input;
  std::string drive, directory, name, extension, error;
  std::string composed;  // checked only when error is empty
};

// With the current directory C:\WORK; inputs already upper-cased, as the callers do.
const SpecCase kWorkCases[] = {
    {"FOO.TXT", "C", "\\WORK\\", "FOO", "TXT", "", "C:\\WORK\\FOO.TXT"},
    {"A:\\DOCS\\LETTER", "A", "\\DOCS\\", "LETTER", "", "", "A:\\DOCS\\LETTER."},
    {"\\FOO", "C", "\\", "FOO", "", "", "C:\\FOO."},
    {"SUB\\X.Y", "C", "\\SUB\\", "X", "Y", "", "C:\\SUB\\X.Y"},
    {"FOO\\", "C", "\\FOO\\", "", "", "", "C:\\FOO\\."},
    {"   FOO", "C", "\\WORK\\", "FOO", "", "", "C:\\WORK\\FOO."},
    {"    ", "C", "\\WORK\\", "", "", "", "C:\\WORK\\."},
    {"C:", "C", "\\WORK\\", "", "", "", "C:\\WORK\\."},
    {"ABCDEFGH.TXT", "C", "\\WORK\\", "ABCDEFGH", "TXT", "", "C:\\WORK\\ABCDEFGH.TXT"},
    {"A:LETTER", "A", "\\WORK\\", "LETTER", "", "", "A:\\WORK\\LETTER."},
    {"FOO.TEXT", "C", "\\WORK\\", "", "TEXT", "Extension Must <= 3 Characters", ""},
    {"LONGFILENAME", "C", "\\WORK\\", "LONGFILENAME", "", "Filename Must <= 8 Characters", ""},
    {"AB:FOO", "C", "\\WORK\\", "", "", "Cannot Parse Drive Identifier", ""},
    {"::", "C", "\\WORK\\", "", "", "Cannot Parse Drive Identifier", ""},
    {"1:FOO", "1", "\\WORK\\", "", "", "1 Is An Illegal Drive Identifier", ""},
    {"..\\FOO", "C", "\\WORK\\", "", ".\\FOO", "Extension Must <= 3 Characters", ""},
    {"A.B.C", "C", "\\WORK\\", "", "B.C", ". Is An Illegal Character In An Extension", ""},
    {"A:B:C", "A", "\\WORK\\", "B:C", "", ": Is An Illegal Character In A Filename", ""},
    {"A:X:\\F", "A", "\\X:\\", "", "", ": Is An Illegal Character In A Path", ""},
    {"FOO*", "C", "\\WORK\\", "", "", "* Is An Illegal Character", ""},
    {"FOO ", "C", "\\WORK\\", "", "", "  Is An Illegal Character", ""},
    {"foo", "C", "\\WORK\\", "", "", "f Is An Illegal Character", ""},
    {"A B", "C", "\\WORK\\", "", "", "  Is An Illegal Character", ""},
};

void expect_parse(const SpecCase& c, std::string_view current_directory) {
  SCOPED_TRACE("input \"" + c.input + "\"");
  FileSpec typed;
  typed.name = std::string_view("STALE");  // every parse overwrites all five fields
  parse_file_spec(c.input, current_directory, typed);
  EXPECT_EQ(typed.drive.str(), c.drive);
  EXPECT_EQ(typed.directory.str(), c.directory);
  EXPECT_EQ(typed.name.str(), c.name);
  EXPECT_EQ(typed.extension.str(), c.extension);
  EXPECT_EQ(typed.error.str(), c.error);
  if (c.error.empty()) {
    EXPECT_EQ(compose_file_spec(typed).str(), c.composed);
  }
}

TEST(FileSpec, EveryCaseBelowTheWorkDirectory) {
  for (const SpecCase& c : kWorkCases) expect_parse(c, "C:\\WORK");
}

TEST(FileSpec, RootAndDeeperCurrentDirectories) {
  expect_parse({"FOO", "C", "\\", "FOO", "", "", "C:\\FOO."}, "C:\\");
  expect_parse({"X.C", "D", "\\WORK\\SUB\\", "X", "C", "", "D:\\WORK\\SUB\\X.C"}, "D:\\WORK\\SUB");
  // Another drive named at the root: the directory is still the current drive's.
  expect_parse({"B:", "B", "\\", "", "", "", "B:\\."}, "C:\\");
}

const std::string kTooLong = "File Description Cannot Be Greater Than 64 Characters";

TEST(FileSpec, StoresAreCutAtSixtyFourCharacters) {
  // The text itself is cut to 64 first: the 65th character (an illegal '*') is never seen.
  std::string long_name = "\\" + std::string(62, 'D') + "\\*";
  FileSpec typed;
  parse_file_spec(long_name, "C:\\WORK", typed);
  EXPECT_EQ(typed.directory.str(), "\\" + std::string(62, 'D') + "\\");
  EXPECT_EQ(typed.error.str(), kTooLong) << "with C: in front it would be cut";

  // A 64-character directory without the leading backslash: putting one in front pushes the
  // last backslash out, and appending one no longer fits.
  std::string relative;
  for (int i = 0; i < 32; ++i) relative += "A\\";
  parse_file_spec(relative, "C:\\WORK", typed);
  ASSERT_EQ(typed.directory.length(), 64u);
  EXPECT_EQ(typed.directory.str(), "\\" + relative.substr(0, 63));
  EXPECT_EQ(typed.error.str(), kTooLong);
}

// The completed name, drive and current directory put in front, is refused when it would pass
// 64 characters, never cut into another name; only the dot of an empty extension may go.
TEST(FileSpec, ACompletedNameThatWouldBeCutIsRefused) {
  const std::string deep52 = "C:\\" + std::string(49, 'D');  // 52 characters, "C:\DDD...\" 53
  struct Row {
    std::string input, current, composed;  // composed "" when refused
  };
  const Row rows[] = {
      {"ABCDEFGH.TX", deep52, "C:\\" + std::string(49, 'D') + "\\ABCDEFGH.TX"},  // 64
      {"ABCDEFGH.TXT", deep52, ""},                                              // 65
      {"ABCDEFGHIJK", deep52, "C:\\" + std::string(49, 'D') + "\\ABCDEFGH"},     // no: 9
      {"\\" + std::string(53, 'E') + "\\ABCDEFGH", "C:\\", ""},
      {"\\" + std::string(52, 'E') + "\\ABCDEFGH", "C:\\",
       "C:\\" + std::string(52, 'E') + "\\ABCDEFGH"},
      // 64 without the dot of the empty extension, which the cut drops
      {"\\" + std::string(53, 'E') + "\\ABCDEFG", "C:\\",
       "C:\\" + std::string(53, 'E') + "\\ABCDEFG"},
      {"A:" + std::string(52, 'E') + "\\ABCDEFG.", "C:\\",
       "A:\\" + std::string(52, 'E') + "\\ABCDEFG"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input + " in " + row.current);
    FileSpec typed;
    parse_file_spec(row.input, row.current, typed);
    if (row.input == "ABCDEFGHIJK") {
      EXPECT_EQ(typed.error.str(), "Filename Must <= 8 Characters") << "the first fault stands";
    } else if (row.composed.empty()) {
      EXPECT_EQ(typed.error.str(), kTooLong);
    } else {
      EXPECT_EQ(typed.error.str(), "");
      EXPECT_EQ(compose_file_spec(typed).str().substr(0, row.composed.size()), row.composed);
    }
  }
}

TEST(FileSpec, ComposeUpperCasesAndAlwaysHasTheDot) {
  FileSpec typed;
  typed.drive = std::string_view("a");
  typed.directory = std::string_view("\\docs\\");
  typed.name = std::string_view("letter");
  EXPECT_EQ(compose_file_spec(typed).str(), "A:\\DOCS\\LETTER.");
}

TEST(FileSpec, CharacterSetsHoldExactlyTheirMembers) {
  std::string special, legal_names;
  for (int c = 0; c < 256; ++c) {
    if (editor::special_set.contains(static_cast<std::uint8_t>(c))) special += static_cast<char>(c);
  }
  EXPECT_EQ(special, "!#$%&'()-0123456789@^_`{}~");
  for (char c : std::string("\"*?/+,;=[]<>| \x7F\x1F\x80"))
    EXPECT_FALSE(
        (editor::letter_set | editor::backslash_set | editor::dot_colon_set | editor::special_set)
            .contains(c))
        << "code " << static_cast<int>(static_cast<unsigned char>(c));
}

TEST(CurrentDirectory, FromTheCurrentDriveAndItsDirectory) {
  test::EditorFixture f;
  EXPECT_EQ(support::get_dir(f.runtime).str(), "C:\\");

  std::filesystem::create_directories(f.host_path("work/sub"));
  ASSERT_TRUE(f.machine.dos().set_current("C:\\WORK\\SUB"));
  EXPECT_EQ(support::get_dir(f.runtime).str(), "C:\\WORK\\SUB");

  // The parse completes names from it.
  FileSpec typed;
  parse_file_spec("LETTER.TXT", support::get_dir(f.runtime).view(), typed);
  EXPECT_EQ(compose_file_spec(typed).str(), "C:\\WORK\\SUB\\LETTER.TXT");

  // When DOS cannot report the directory, the drive's root stands in.
  f.machine.dos().unmount('C');
  EXPECT_EQ(support::get_dir(f.runtime).str(), "C:\\");
}

}  // namespace
