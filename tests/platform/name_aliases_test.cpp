// Long host names under aliases: which names need one, how aliases are made and numbered, and
// that a drive opens and saves the long-named file under its alias.
#include "platform/name_aliases.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "test_host.h"

namespace {

using platform::NameAlias;

TEST(NameAliases, WhichHostNamesAreMsDosNames) {
  // Case does not matter, and ABCDEFGH.TXT sits on the limit of eight characters and three. "~1"
  // passes too, so a host file whose name merely looks like an alias counts as a real MS-DOS name.
  for (const char* name : {"notes.txt", "README", "Readme.Md", "A", "ABCDEFGH.TXT", "~1", "x.y",
                           "$#&'()-@.^_`", "{}!%.~~~"})
    EXPECT_TRUE(platform::is_dos_name(name)) << name;
  // Each name breaks a rule: nine characters in ABCDEFGHI, four in the extension of a.TEXT,
  // nothing before the dot in .bashrc, nothing after it in "a.", two dots in a.b.c, or a character
  // such as a space, '+' or a non-ASCII byte.
  for (const char* name : {"CMakeLists.txt", ".bashrc", "ABCDEFGHI", "a.TEXT", "a.b.c", "a.", ".",
                           "", "my notes", "a+b", "caf\xC3\xA9", "x[1]"})
    EXPECT_FALSE(platform::is_dos_name(name)) << name;
}

TEST(NameAliases, AliasesTakeLegalCharactersAndTheLastExtension) {
  struct Row {
    const char* host;
    const char* alias;
  };
  // Illegal characters are dropped before the stem is cut, so "my notes.markdown" gives MYNOTES,
  // then MYNOTE to leave room for "~1", and MAR from the extension. The leading dot of .bashrc
  // starts no extension, and "+++" has nothing legal left, so its alias is the bare number.
  const Row rows[] = {
      {"CMakeLists.txt", "CMAKEL~1.TXT"},
      {".bashrc", "BASHRC~1"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"my notes.markdown", "MYNOTE~1.MAR"},
      {"caf\xC3\xA9 menu.txt", "CAFMEN~1.TXT"},
      {"a+b.c++", "AB~1.C"},
      {"x.", "X~1"},
      {"+++", "~1"},
  };
  // Each name is alone in its folder here, so every number is 1.
  for (const Row& row : rows)
    EXPECT_EQ(platform::name_aliases({row.host}), std::vector<NameAlias>({{row.host, row.alias}}))
        << row.host;
}

// Numbers go by the order of the host names, skip aliases that a real MS-DOS name of the folder
// has, and shorten the stem when they need more digits.
TEST(NameAliases, NumbersAreStableAndUnique) {
  // The order is by bytes, capitals first: Longname_b.txt comes before longname_a.txt and takes 1.
  // LONGNA~2.TXT is a real name, so longname_a.txt goes on to 3.
  std::vector<std::string> names = {"Longname_b.txt", "LONGNA~2.TXT", "longname_a.txt", "notes.txt",
                                    "longname_c.txt"};
  // notes.txt and LONGNA~2.TXT have no row, as they need no alias.
  const std::vector<NameAlias> want = {{"Longname_b.txt", "LONGNA~1.TXT"},
                                       {"longname_a.txt", "LONGNA~3.TXT"},
                                       {"longname_c.txt", "LONGNA~4.TXT"}};
  EXPECT_EQ(platform::name_aliases(names), want);
  std::reverse(names.begin(), names.end());
  EXPECT_EQ(platform::name_aliases(names), want) << "the folder's order does not matter";

  std::vector<std::string> many;
  // Counting from 100 keeps the numbers three digits wide, so byte order is also number order and
  // aliases[i] belongs to chapter i.
  for (int i = 0; i < 12; ++i) many.push_back("chapter_" + std::to_string(100 + i) + ".txt");
  const std::vector<NameAlias> aliases = platform::name_aliases(many);
  EXPECT_EQ(aliases[8].alias, "CHAPTE~9.TXT");
  // "~10" takes three characters, so the stem drops from six to five and the whole stays at eight.
  EXPECT_EQ(aliases[9].alias, "CHAPT~10.TXT");
  EXPECT_EQ(aliases[11].alias, "CHAPT~12.TXT");
}

struct AliasDrive : ::testing::Test {
  test::TempDir tmp;
  test::TestMachine t;
  platform::Dos& dos = t.machine.dos();
  AliasDrive() {
    tmp.mkdir("Project Files");
    tmp.write("Project Files/CMakeLists.txt", "project\r\n");
    tmp.write(".bashrc", "rc\r\n");
    ::chmod(tmp.file("Project Files/CMakeLists.txt").c_str(), 0750);
    EXPECT_TRUE(dos.mount('C', tmp.path()));
  }
  // Gives the file's text, or "error N" when the open fails, so one comparison covers both
  // outcomes. A single read of at most 64 bytes is enough for these files. The checks inside are
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string load(std::string_view path) {
    std::uint16_t h = 0, n = 0;
    if (auto e = dos.open(path, platform::OpenMode::read, h)) return "error " + std::to_string(e);
    std::uint8_t buf[64];
    EXPECT_EQ(dos.read(h, buf, sizeof buf, n), 0);
    EXPECT_EQ(dos.close(h), 0);
    return std::string(buf, buf + n);
  }
};

TEST_F(AliasDrive, AnAliasOpensAndSavesTheLongNamedFile) {
  // The folder in the path goes by its alias as well as the file.
  EXPECT_EQ(load("C:\\PROJEC~1\\CMAKEL~1.TXT"), "project\r\n");
  EXPECT_EQ(load("c:\\projec~1\\cmakel~1.txt"), "project\r\n");
  EXPECT_EQ(load("C:\\BASHRC~1"), "rc\r\n");
  EXPECT_EQ(load("C:\\BASHRC~2"), "error 2");
  EXPECT_EQ(dos.host_path("C:\\PROJEC~1\\CMAKEL~1.TXT"),
            tmp.path() + "/Project Files/CMakeLists.txt");
  std::uint16_t h = 0, n = 0;
  ASSERT_EQ(dos.create("C:\\PROJEC~1\\CMAKEL~1.TXT", h), 0);
  ASSERT_EQ(dos.write(h, reinterpret_cast<const std::uint8_t*>("saved\r\n"), 7, n), 0);
  ASSERT_EQ(dos.close(h), 0);
  // Creating through the alias must rewrite the long-named file; a second file called CMAKEL~1.TXT
  // would show up in this listing.
  EXPECT_EQ(tmp.listing("Project Files"), "CMakeLists.txt\n");
  EXPECT_EQ(tmp.read("Project Files/CMakeLists.txt"), "saved\r\n");
  struct stat st;
  ASSERT_EQ(::stat(tmp.file("Project Files/CMakeLists.txt").c_str(), &st), 0);
  // The fixture set 0750, whose execute bits a newly created file would not normally have, so this
  // shows that saving keeps the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// Of names that differ only in case, the upper-case one keeps its name; a pin holds its name
// against twins and real files of the alias, and its number is never given again.
TEST(NameAliases, CaseTwinsAndPinsTakeAliases) {
  EXPECT_EQ(platform::dos_names({"notes.txt", "NOTES.TXT", "Notes.txt"}),
            std::vector<NameAlias>({{"NOTES.TXT", "NOTES.TXT"},
                                    {"Notes.txt", "NOTES~1.TXT"},
                                    {"notes.txt", "NOTES~2.TXT"}}));
  // With no all-capitals name among the twins, the first in byte order, Notes.txt, gets the plain
  // name.
  EXPECT_EQ(platform::dos_names({"notes.txt", "Notes.txt"}),
            std::vector<NameAlias>({{"Notes.txt", "NOTES.TXT"}, {"notes.txt", "NOTES~1.TXT"}}));
  // Each pin maps an MS-DOS name to the host name that owns it. gone-long.txt is not in the folder
  // below, and its pin adds no row to the result.
  const platform::PinnedNames pinned = {{"CMAKEL~1.TXT", "CMakeLists.txt"},
                                        {"NOTES.TXT", "notes.txt"},
                                        {"GONE~1.TXT", "gone-long.txt"}};
  // CMakeLists-a.txt sorts first but finds 1 pinned and takes 2. The real file cmakel~1.txt loses
  // its own name to that pin and becomes number 3, and NOTES.TXT gives way to the pinned notes.txt
  // in the same manner.
  EXPECT_EQ(platform::dos_names({"CMakeLists-a.txt", "CMakeLists.txt", "cmakel~1.txt", "NOTES.TXT",
                                 "notes.txt", "gone-lon.txt", "gone-long2.txt"},
                                pinned),
            std::vector<NameAlias>({{"CMakeLists-a.txt", "CMAKEL~2.TXT"},
                                    {"CMakeLists.txt", "CMAKEL~1.TXT"},
                                    {"NOTES.TXT", "NOTES~1.TXT"},
                                    {"cmakel~1.txt", "CMAKEL~3.TXT"},
                                    {"gone-lon.txt", "GONE-LON.TXT"},
                                    {"gone-long2.txt", "GONE-L~1.TXT"},
                                    {"notes.txt", "NOTES.TXT"}}));
}

TEST(NameAliases, ATableFindsAndGivesOutNames) {
  test::TempDir tmp;
  tmp.write("CMakeLists.txt", "");
  tmp.write("notes.txt", "");
  tmp.mkdir("Project Files");
  platform::NameTable names;
  EXPECT_EQ(names.dos_name(tmp.path(), "CMakeLists.txt"), "CMAKEL~1.TXT");
  EXPECT_EQ(names.dos_name(tmp.path(), "notes.txt"), "NOTES.TXT");
  // README.md is not on the disk: dos_name also answers for files yet to be created.
  EXPECT_EQ(names.dos_name(tmp.path(), "README.md"), "README.MD") << "a new name keeps its own";
  EXPECT_EQ(names.dos_name(tmp.path(), "Notes.txt"), "NOTES~1.TXT") << "its own is taken";
  EXPECT_EQ(names.dos_name(tmp.path(), "Missing-long-name.txt"), "MISSIN~1.TXT");
  EXPECT_EQ(names.find(tmp.path(), "cmakel~1.txt"), "CMakeLists.txt");
  // The answer is the host's own spelling, not the one asked for.
  EXPECT_EQ(names.find(tmp.path(), "NOTES.TXT"), "notes.txt");
  EXPECT_EQ(names.find(tmp.path(), "project files"), "Project Files") << "a host name for --cd";
  // Asking for MISSIN~1.TXT above reserved nothing, and no such file exists. This has to run
  // before the pin below, which changes the answer.
  EXPECT_EQ(names.find(tmp.path(), "MISSIN~1.TXT"), std::nullopt);
  names.pin(tmp.path(), "missin~1.txt", "Missing-long-name.txt");
  EXPECT_EQ(names.find(tmp.path(), "MISSIN~1.TXT"), "Missing-long-name.txt") << "reserved";
  tmp.write("Missing-long-name2.txt", "");
  // Missing-long-name.txt was still not written, so it is the pin alone that holds number 1.
  EXPECT_EQ(names.dos_name(tmp.path(), "Missing-long-name2.txt"), "MISSIN~2.TXT");
}

}  // namespace
