/*
 * Checks text files end to end, from support::TextFile through the emulated DOS to real files in a
 * temporary host directory. Tests place bytes in that directory, or have a TextFile write them,
 * and compare what comes back on the other side. Failures are not thrown: they wait in the run
 * time until io_result hands them out and clears them, so where a test asks is part of what it
 * checks. The last test forks, because it needs a file size limit that must not stay on the test
 * process.
 */
#include "support/text_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/runtime.h"
#include "support_stack.h"

namespace {

using Lines = std::vector<std::string>;
namespace io_error = support::io_error;

// Reads a file as the editor loads one: readln into a 255-byte string until the end.
Lines read_lines(support::TextFile& file) {
  Lines lines;
  support::String255 line;
  // eof is asked before each readln, so an empty file gives no lines and a line end at the very
  // end of the data adds no empty line after it.
  while (!file.eof()) {
    support::readln(file.stream(), line);
    lines.push_back(line.str());
  }
  return lines;
}

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

TEST(TextFileFormat, EveryRuleOfTheFormatAsRead) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines expected;
  };
  // 511 characters and the CR fill a 512-byte buffer exactly, so the LF is the first byte of the
  // next block and must still be taken as part of the line end.
  const std::string x511 = repeat('x', 511);
  const Case cases[] = {
      {"CR LF ends a line", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"LF alone is a character", "ab\ncd\n", {"ab\ncd\n"}},
      {"a lone CR ends a line", "a\rb", {"a", "b"}},
      {"CR CR LF gives an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR: the LF is text", "a\n\rb", {"a\n", "b"}},
      {"Ctrl-Z ends the data in a line",
       "ab\x1A"
       "cd\r\nef",
       {"ab"}},
      {"Ctrl-Z right after a line end", "ab\r\n\x1A\r\nmore", {"ab"}},
      {"last line without line end", "ab\r\ncd", {"ab", "cd"}},
      {"one letter", "x", {"x"}},
      {"one letter and a line end", "x\r\n", {"x"}},
      {"two line ends in a row", "x\r\n\r\n", {"x", ""}},
      {"empty file", "", {}},
      {"first byte Ctrl-Z",
       "\x1A"
       "abc\r\n",
       {}},
      {"tabs, blanks and bytes above 127 unchanged",
       "\tA b  \r\n\x80\xFF\x01\x7F\r\n",
       {"\tA b  ", "\x80\xFF\x01\x7F"}},
      {"300 characters: 255 kept, the rest skipped",
       repeat('a', 300) + "\r\nnext\r\n",
       {repeat('a', 255), "next"}},
      {"a longer line than the file buffer",
       repeat('b', 1500) + "\r\nnext",
       {repeat('b', 255), "next"}},
      {"CR LF split across the file buffer", x511 + "\r\ny", {repeat('x', 255), "y"}},
      {"a CR as the last byte", "ab\r", {"ab"}},
  };
  for (const auto& c : cases) {
    test::SupportStack stack;
    // Stored in lower case but opened as FILE.TXT: the lookup has to ignore case.
    stack.dir.write("file.txt", c.bytes);
    support::TextFile file(stack.runtime);
    file.assign("C:\\FILE.TXT");
    file.reset();
    ASSERT_EQ(stack.runtime.io_result(), 0) << c.what;
    EXPECT_EQ(read_lines(file), c.expected) << c.what;
    file.close();
    EXPECT_EQ(stack.runtime.io_result(), 0) << c.what;
  }
}

TEST(TextFileFormat, WrittenLinesEndInCrLfAndReadBackTheSame) {
  test::SupportStack stack;
  Lines lines = {"first", "", "\ttab  ", "\x80\xE9\xFF", repeat('w', 132)};
  for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i));  // > 512 bytes
  support::TextFile file(stack.runtime);
  file.assign("C:\\OUT.TXT");
  file.rewrite();
  ASSERT_EQ(stack.runtime.io_result(), 0);
  for (const auto& l : lines) support::writeln(file.stream(), l);
  file.close();
  ASSERT_EQ(stack.runtime.io_result(), 0);

  std::string expected;
  for (const auto& l : lines) expected += l + "\r\n";
  EXPECT_EQ(stack.file("out.txt"), expected);  // created with a lower-case name
  EXPECT_EQ(stack.dir.listing(), "out.txt\n");

  // The name assigned above survives close, so the same TextFile can be opened again, now for
  // reading.
  file.reset();
  EXPECT_EQ(read_lines(file), lines);
  file.close();
  EXPECT_EQ(stack.runtime.io_result(), 0);
}

TEST(TextFileFormat, RewriteEmptiesAnExistingFileOnlyAtClose) {
  test::SupportStack stack;
  stack.dir.write("keep.txt", "old\r\n");
  support::TextFile file(stack.runtime);
  // Has no drive or directory, so it resolves against C:\, which SupportStack makes current.
  file.assign("keep.txt");
  file.rewrite();
  support::writeln(file.stream(), "new");
  // writeln has already flushed its statement, yet the old bytes must still be visible under this
  // name; the new text takes their place at close.
  EXPECT_EQ(stack.file("keep.txt"), "old\r\n");  // nothing replaced before the close
  file.close();
  EXPECT_EQ(stack.runtime.io_result(), 0);
  EXPECT_EQ(stack.file("keep.txt"), "new\r\n");
}

TEST(TextFileErrors, DosCodesAndTheRunTimesOwn) {
  struct Case {
    const char* what;
    void (*act)(support::TextFile&);
    std::uint16_t error;
  };
  const Case cases[] = {
      {"missing file",
       [](support::TextFile& f) {
         f.assign("C:\\NONE.TXT");
         f.reset();
       },
       2},
      {"missing directory",
       [](support::TextFile& f) {
         f.assign("C:\\NODIR\\A.TXT");
         f.reset();
       },
       3},
      {"create in a missing directory",
       [](support::TextFile& f) {
         f.assign("C:\\NODIR\\A.TXT");
         f.rewrite();
       },
       3},
      {"missing drive",
       [](support::TextFile& f) {
         f.assign("Q:\\A.TXT");
         f.reset();
       },
       15},
      {"no name assigned", [](support::TextFile& f) { f.reset(); }, io_error::kNotAssigned},
      {"reading a closed file",
       [](support::TextFile& f) {
         support::String255 l;
         support::readln(f.stream(), l);
       },
       io_error::kNotOpen},
      {"closing a closed file", [](support::TextFile& f) { f.close(); }, io_error::kNotOpen},
      {"reading a file opened for writing",
       [](support::TextFile& f) {
         f.assign("C:\\W.TXT");
         f.rewrite();
         support::String255 l;
         support::readln(f.stream(), l);
       },
       io_error::kNotOpenForInput},
      {"writing a file opened for reading",
       [](support::TextFile& f) {
         f.assign("C:\\HERE.TXT");
         f.reset();
         support::writeln(f.stream(), "x");
       },
       io_error::kNotOpenForOutput},
  };
  for (const auto& c : cases) {
    test::SupportStack stack;
    stack.dir.write("here.txt", "here\r\n");
    support::TextFile file(stack.runtime);
    c.act(file);
    // The first failure is the one kept. If a preparing step such as rewrite failed unexpectedly,
    // its code would appear here instead of the expected one.
    EXPECT_EQ(stack.runtime.io_result(), c.error) << c.what;
  }
}

TEST(TextFileErrors, AFailedOpenLeavesTheFileClosed) {
  test::SupportStack stack;
  support::TextFile file(stack.runtime);
  file.assign("C:\\NONE.TXT");
  file.reset();
  // Must come before eof: it clears the 2. With that still pending, eof would answer true without
  // raising its own kNotOpen, and the last check would see 2.
  EXPECT_EQ(stack.runtime.io_result(), 2);
  EXPECT_EQ(file.stream().mode, support::StreamMode::closed);
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(stack.runtime.io_result(), io_error::kNotOpen);
}

// The save under a real file size limit: in a child process, with SIGXFSZ ignored, a file is
// rewritten with more than the limit allows. The exit status carries the result of the
// writes and the close (asked for once, after the close, as the editor does). Lines are 102
// bytes with their line end, written in 512-byte blocks.
TEST(TextFileErrors, SaveBeyondAFileSizeLimitFailsWith101AndKeepsTheOldFile) {
  struct Case {
    int line_count;
    rlim_t limit;
    const char* what;
  };
  // A line is 102 bytes. 200 lines make 20400, so the ninth block already fails at 4096. 41 lines
  // make 4182: eight blocks are 4096, and 86 bytes remain for close. With limit 4096 none of them
  // fit; with 4150 only 54 do.
  const Case cases[] = {
      {200, 4096, "a block write fails on the way"},
      {41, 4096, "eight blocks fit exactly, the rest written by close fails"},
      {41, 4150, "the rest written by close is cut short"},
  };
  for (const auto& [line_count, limit_bytes, what] : cases) {
    test::SupportStack stack;
    const std::string old_text = "the old text\r\nstays as it was\r\n";
    stack.dir.write("save.txt", old_text);
    const std::string before = stack.dir.listing();

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports by exit status alone: 1 if rewrite failed, 2 if the save ended wrongly, 0
    // if as expected. It leaves by _exit, which runs no destructors, so the directory it shares
    // with the parent is not removed under it.
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      // Lowers the hard limit too, which an ordinary process cannot raise again. With SIGXFSZ
      // ignored, a write past the limit returns an error instead of killing the child.
      rlimit limit{limit_bytes, limit_bytes};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      support::TextFile file(stack.runtime);
      file.assign("C:\\SAVE.TXT");
      file.rewrite();
      if (stack.runtime.io_result() != 0) ::_exit(1);
      for (int i = 0; i < line_count; ++i) support::writeln(file.stream(), repeat('z', 100));
      file.close();
      // With 200 lines the error is already pending when close is called. The file must end up
      // closed all the same, and the write error must still be there to collect.
      bool failed_and_closed = stack.runtime.io_result() == io_error::kDiskWrite &&
                               file.stream().mode == support::StreamMode::closed;
      ::_exit(failed_and_closed ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False when a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << what;
    EXPECT_EQ(stack.file("save.txt"), old_text) << what;
    EXPECT_EQ(stack.dir.listing(), before) << "no temporary file left behind";
  }
}

}  // namespace
