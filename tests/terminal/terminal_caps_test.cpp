// Every capability is checked once when it is read, with the numbers the back end gives it: a
// string that would make the terminfo library read past them, or read a number as a string,
// is taken as absent, not expanded.
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "test_host.h"

namespace {

TEST(TerminalCaps, ParametersThatFit) {
  struct Row {
    const char* cap;
    int count;
    bool fits;
  };
  const Row rows[] = {
      {"\x1b[%i%p1%d;%p2%dH", 2, true},
      {"\x1b[%i%p1%d;%p2%dH", 1, false},  // a second number that is not given
      {"\x1b[%p1%s q", 1, false},         // a number read as a string
      {"\x1b[%p1%l q", 1, false},
      {"\x1b[%p0%d", 1, false},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m", 1, true},  // setaf of 256 colours
      {"\x1b[%p1%'@'%+%c", 1, true},
      {"\x1b[%p1%:-3.2x%PaX%ga%d", 1, true},
      {"\x1b[%p1%{12", 1, false},  // cut short
      {"\x1b[%p1%'@", 1, false},
      {"\x1b[%p1%z", 1, false},  // no such code
      {"50%%", 0, true},
      {"\x1b[%", 0, false},
      {"\x1b[%p1%dm", 0, false},  // a plain string is sent as it is: no parameter to give
  };
  for (const Row& row : rows)
    EXPECT_EQ(terminal::fits_parameters(row.cap, row.count), row.fits) << row.cap;
}

// A description compiled for the test: a cursor shape that takes a string and colours that take
// two numbers come out absent; the rest as written.
TEST(TerminalCaps, ThoseThatDoNotFitAreAbsent) {
  if (std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic";
  test::TempDir dir;
  dir.write("odd.src",
            "oddterm|odd test terminal,\n"
            "\tcols#80, lines#25, colors#8,\n"
            "\tcup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J, el=\\E[K,\n"
            "\tsetaf=\\E[3%p1%d;%p2%dm, setab=\\E[4%p1%dm, Ss=\\E[%p1%s q, Se=\\E[2 q,\n");
  ASSERT_EQ(std::system(("tic -x -o " + dir.file("db") + " " + dir.file("odd.src")).c_str()), 0);
  const char* old = std::getenv("TERMINFO");
  const std::string saved = old ? old : "";
  ::setenv("TERMINFO", dir.file("db").c_str(), 1);
  std::string error;
  const auto caps = terminal::read_terminal_caps("oddterm", error);
  if (old)
    ::setenv("TERMINFO", saved.c_str(), 1);
  else
    ::unsetenv("TERMINFO");
  ASSERT_TRUE(caps) << error;
  EXPECT_EQ(caps->cup, "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(caps->setab, "\x1b[4%p1%dm");
  EXPECT_EQ(caps->setaf, "");
  EXPECT_EQ(caps->ss, "");
  EXPECT_EQ(caps->se, "\x1b[2 q");
}

}  // namespace
