/*
 * Hands word lists to parse_options and checks the ParsedOptions that comes back, without starting
 * the editor. The cases go through parse, which supplies one fixed start directory, so the default
 * drive C is predictable. Where error is compared, an empty string means the words were taken and
 * options holds the result; otherwise the exact message is expected. The larger tests are tables
 * walked by one loop, so a new case is usually a new row. The help test reads usage_text instead.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

// Nothing here creates this directory: the start directory is mounted without a check that it
// exists, unlike one given to --drive.
const std::string kStart = "/start/dir";

// The words are the arguments alone, without the program's name in front: the first one is already
// parsed as an option or a file.
ParsedOptions parse(std::vector<std::string> words) {
  return parse_options(words, kStart);
}

TEST(Options, DefaultsMountTheStartDirectoryAsC) {
  const ParsedOptions p = parse({"notes.txt"});
  ASSERT_EQ(p.error, "");
  // Stops the test on a wrong count, since drives[0] below needs an element.
  ASSERT_EQ(p.options.drives.size(), 1u);
  EXPECT_EQ(p.options.drives[0].letter, 'C');
  EXPECT_EQ(p.options.drives[0].directory, kStart);
  EXPECT_EQ(p.options.current, "C:\\");
  EXPECT_EQ(p.options.heap_bytes, 524288u);
  // The tail puts one blank before each word, the first included.
  EXPECT_EQ(p.options.command_tail, " notes.txt");
  EXPECT_FALSE(p.options.keys || p.options.screen || p.options.png || p.options.record);
}

TEST(Options, ValuesAndTheCommandTail) {
  // A --drive directory must exist on the host, and the temporary directory is one that does.
  const std::string tmp = std::filesystem::temp_directory_path().string();
  // Mixes the two forms of a value, "--heap 65536" and "--cd=D:\". A lone "-" is taken as the
  // value of --keys, and "--" ends the options without entering the tail, so --odd and -x arrive
  // there as plain words.
  const ParsedOptions p =
      parse({"--drive", "d=" + tmp, "--cd=D:\\", "--heap", "65536", "--keys", "-", "--screen=s.txt",
             "--png", "p.png", "--record", "r.keys", "--", "--odd", "second", "-x"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  ASSERT_EQ(o.drives.size(), 2u);
  // The letter was given as d: it is stored in upper case, and the given drive comes before the
  // default one.
  EXPECT_EQ(o.drives[0].letter, 'D');
  EXPECT_EQ(o.drives[1].letter, 'C');  // the default stays beside other drives
  EXPECT_EQ(o.current, "D:\\");
  EXPECT_EQ(o.heap_bytes, 65536u);
  EXPECT_EQ(*o.keys, "-");
  EXPECT_EQ(*o.screen, "s.txt");
  EXPECT_EQ(*o.png, "p.png");
  EXPECT_EQ(*o.record, "r.keys");
  EXPECT_EQ(o.command_tail, " --odd second -x");
  // The first word that is no option ends the options.
  EXPECT_EQ(parse({"a.txt", "--help"}).options.command_tail, " a.txt --help");
  EXPECT_FALSE(parse({"a.txt", "--help"}).options.help);
  // --drive C replaces the default.
  const ParsedOptions c = parse({"--drive", "C=" + tmp});
  ASSERT_EQ(c.options.drives.size(), 1u);
  // Only the change is checked, not the form in which the temporary directory is stored.
  EXPECT_NE(c.options.drives[0].directory, kStart);
}

TEST(Options, FaultsAreNamed) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  struct Row {
    std::vector<std::string> words;
    std::string error;
  };
  // Rows hold the whole message, so a change of wording must be made here too. The twenty-digit
  // heap size does not fit in 64 bits, yet must be reported as too large, not wrapped into range.
  // D and d count as the same drive.
  const Row rows[] = {
      {{"--bogus"}, "unknown option --bogus (edit --help lists them)"},
      {{"-x", "a.txt"}, "unknown option -x (edit --help lists them)"},
      {{"--drive"}, "option --drive needs a value"},
      {{"--screen="}, "option --screen needs a value"},
      {{"--help=yes"}, "option --help takes no value"},
      {{"--drive", "1=" + tmp},
       "--drive wants X=DIR with a drive letter A to Z, not '1=" + tmp + "'"},
      {{"--drive", "D:" + tmp},
       "--drive wants X=DIR with a drive letter A to Z, not 'D:" + tmp + "'"},
      {{"--drive", "D=/no/such/dir"}, "--drive D=/no/such/dir: no such directory"},
      {{"--drive", "D=" + tmp, "--drive", "d=" + tmp}, "--drive D is given twice"},
      {{"--cd", "C"}, "--cd wants X:\\PATH with a drive letter A to Z, not 'C'"},
      {{"--cd", "Q:\\"}, "--cd Q:\\: drive Q: is not mounted"},
      {{"--heap", "12k"}, "--heap wants a number of bytes, not '12k'"},
      {{"--heap", "99999999999999999999"}, "--heap 99999999999999999999: at most 4194304"},
      // An option of one value, given twice, in either form: one would go unused.
      {{"--heap", "1000", "--heap=2000"}, "--heap is given twice"},
      {{"--keys=a", "--keys", "a"}, "--keys is given twice"},
      {{"--screen", "s", "--png", "p", "--screen", "s"}, "--screen is given twice"},
      {{"--png", "p", "--png", "q"}, "--png is given twice"},
      {{"--record", "r", "--record", "r"}, "--record is given twice"},
      {{"--cd", "C:\\", "--cd", "C:\\"}, "--cd is given twice"},
      {{"--dos", "--unix"}, "--dos and --unix ask for opposite things: give one of them"},
      {{"+3", "+4", "a"}, "the start position +4 is given twice"},
  };
  for (const Row& row : rows) EXPECT_EQ(parse(row.words).error, row.error) << row.words[0];
}

// --scale takes one whole number 1 to 8, and only with --window.
TEST(Options, Scale) {
  struct Row {
    std::vector<std::string> words;
    // Compared only when error is empty, so the 0 in refused rows is a filler; in the accepted row
    // without --scale it is the expected value.
    int scale;  // when taken
    std::string error;
  };
  const std::string wants = "--scale wants a whole number from 1 to 8, not ";
  // Order does not matter: "--scale 3 --window" is taken, so whether --window is there can be
  // judged only after the later options are read. "02" is refused although its value is in range,
  // and "10" would pass if only the first digit were read.
  const Row rows[] = {
      {{"--window", "--scale", "1", "a.txt"}, 1, ""},
      {{"--window", "--scale=8", "a.txt"}, 8, ""},
      {{"--scale", "3", "--window", "a.txt"}, 3, ""},
      {{"--window", "a.txt"}, 0, ""},  // chosen for the display
      {{"--window", "--scale", "0"}, 0, wants + "'0'"},
      {{"--window", "--scale", "9"}, 0, wants + "'9'"},
      {{"--window", "--scale", "10"}, 0, wants + "'10'"},
      {{"--window", "--scale", "02"}, 0, wants + "'02'"},
      {{"--window", "--scale", "-1"}, 0, wants + "'-1'"},
      {{"--window", "--scale", "2x"}, 0, wants + "'2x'"},
      {{"--window", "--scale", " 2"}, 0, wants + "' 2'"},
      {{"--window", "--scale", "two"}, 0, wants + "'two'"},
      {{"--window", "--scale"}, 0, "option --scale needs a value"},
      {{"--window", "--scale", "2", "--scale", "2"}, 0, "--scale is given twice"},
      {{"--scale", "2", "a.txt"}, 0, "--scale is for --window"},
  };
  for (const Row& row : rows) {
    const ParsedOptions p = parse(row.words);
    EXPECT_EQ(p.error, row.error) << testing::PrintToString(row.words);
    if (row.error.empty()) {
      EXPECT_EQ(p.options.scale, row.scale) << testing::PrintToString(row.words);
    }
  }
}

// Linux text unless --dos; --unix is taken and means the default.
TEST(Options, TextFilesAreLinuxTextUnlessDos) {
  EXPECT_FALSE(parse({"a.txt"}).options.dos_text);
  EXPECT_FALSE(parse({"--unix", "a.txt"}).options.dos_text);
  // The flag alone cannot show that --unix was accepted, as false is also the default.
  EXPECT_EQ(parse({"--unix", "a.txt"}).error, "");
  EXPECT_TRUE(parse({"--dos", "a.txt"}).options.dos_text);
}

// +LINE[,COLUMN] as callers put it before the file; anything else after a '+' is refused, and
// after "--" a word starting with '+' is the file.
TEST(Options, StartPosition) {
  struct Row {
    std::vector<std::string> words;
    std::optional<StartPosition> start;  // nothing: refused
  };
  // A missing column becomes 1. A line too large is lowered to 1000000 rather than refused, unlike
  // an oversized --heap; zero is refused for line and column alike.
  const Row rows[] = {
      {{"+12", "a.txt"}, StartPosition{12, 1}},
      {{"+3,40", "a.txt"}, StartPosition{3, 40}},
      {{"--keys", "k", "+7", "a.txt"}, StartPosition{7, 1}},
      {{"+99999999999999999999", "a.txt"}, StartPosition{1000000, 1}},
      {{"+", "a.txt"}, std::nullopt},
      {{"+0", "a.txt"}, std::nullopt},
      {{"+3,", "a.txt"}, std::nullopt},
      {{"+3,0", "a.txt"}, std::nullopt},
      {{"+x", "a.txt"}, std::nullopt},
      {{"+3x", "a.txt"}, std::nullopt},
      {{"+-3", "a.txt"}, std::nullopt},
  };
  for (const Row& row : rows) {
    const ParsedOptions p = parse(row.words);
    // The position is the last word but one, as rows end with the file: with four words, index 4 -
    // 2 = 2 picks "+7". A row needs at least two words, or the unsigned subtraction wraps.
    const std::string& word = row.words[row.words.size() - 2];
    if (row.start) {
      EXPECT_EQ(p.error, "") << word;
      EXPECT_EQ(p.options.start, row.start) << word;
      // An accepted position is taken out of the words and does not reach the tail.
      EXPECT_EQ(p.options.command_tail, " a.txt") << word;
    } else {
      EXPECT_EQ(p.error, "the start position " + word + " is not +LINE or +LINE,COLUMN");
    }
  }
  const ParsedOptions file = parse({"--", "+5"});
  EXPECT_EQ(file.options.start, std::nullopt);
  EXPECT_EQ(file.options.command_tail, " +5");
  EXPECT_EQ(parse({"a.txt", "+5"}).options.start, std::nullopt) << "after the file: a word";
}

// --help names every exit status edit can end with, and the shifted keys' names.
TEST(Options, HelpNamesEveryExitStatus) {
  const std::string help = usage_text();
  // The line break and blanks around the status tie it to the start of a help line, so "1" is not
  // found inside "124".
  for (const char* status : {"0", "1", "2", "35", "124", "other"})
    EXPECT_NE(help.find("\n  " + std::string(status) + " "), std::string::npos) << status;
  EXPECT_NE(help.find("<S-Up>"), std::string::npos);
}

}  // namespace
}  // namespace host
