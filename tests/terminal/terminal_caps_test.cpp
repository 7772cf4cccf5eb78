// Every capability is checked once when it is read, with the numbers the back end gives it: a
// string that would make the terminfo library read past them, or read a number as a string,
// is taken as absent, not expanded.
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// Where the compiled form applies, and where a string is left to the library.
TEST(TerminalCaps, WhichStringsCompile) {
  struct Row {
    const char* cap;
    const char* formatted;  // with 4 and 79; nullptr: not compiled
  };
  const Row rows[] = {
      {"\x1b[%i%p1%d;%p2%dH", "\x1b[5;80H"},
      {"\x1b[%i%p2%d;%p1%dH", "\x1b[80;5H"},  // column first
      {"\x1b[%p1%d;%i%p2%dr", "\x1b[4;80r"},  // %i counts for what follows it
      {"\x1b[%p1%03d;%p2%2dX", "\x1b[004;79X"},
      {"\x1b[%p1%5d|", "\x1b[    4|"},
      {"100%%", "100%"},
      {"\x1b[%p1%dC", "\x1b[4C"},
      {"%p1%d%p1%d", "44"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m", nullptr},
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", nullptr},
      {"\x1b[%p1%x", nullptr},
      {"\x1b[%p1%00d", nullptr},
      {"\x1b[%p1%-3d", nullptr},
      {"\x1b[%p3%d", nullptr},
      {"%", nullptr},
      {"%p1%d%p1%d%p1%d%p1%d%p1%d%p1%d%p1%d", nullptr},  // more pieces than a form holds
  };
  for (const Row& row : rows) {
    const auto form = terminal::ParameterForm::compile(row.cap);
    ASSERT_EQ(form.has_value(), row.formatted != nullptr) << row.cap;
    if (form) {
      EXPECT_EQ(form->format(4, 79), row.formatted) << row.cap;
    }
  }
  // A string too long to hold stays with the library, however plain.
  EXPECT_FALSE(terminal::ParameterForm::compile(std::string(200, 'x') + "%p1%d"));
  EXPECT_EQ(terminal::ParameterForm::compile("")->format(1, 2), "");
}

}  // namespace

// --- against the terminfo library (whose header defines a macro for every capability name,
// so it comes last)

#include <ncursesw/term.h>

namespace {

// Every terminal type installed, by the names of the database's files.
std::vector<std::string> installed_types() {
  std::set<std::string> types;
  for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
      if (entry.is_regular_file(ec)) types.insert(entry.path().filename().string());
  }
  return {types.begin(), types.end()};
}

// The compiled form writes what the library's expansion writes, for every parametrised string
// of every installed description that compiles, and for the forms above.
TEST(TerminalCaps, CompiledFormsFormatAsTheLibraryExpands) {
  std::vector<std::string> caps = {"\x1b[%p1%03d;%p2%2dX", "\x1b[%p1%d;%i%p2%dr",
                                   "\x1b[%i%p2%d;%p1%dH", "%p1%9d%%%p2%01d"};
  for (const std::string& type : installed_types()) {
    std::string error;
    const std::optional<terminal::TerminalCaps> c =
        terminal::read_terminal_caps(type.c_str(), error);
    if (!c) continue;
    for (const std::string* cap : {&c->cup, &c->hpa, &c->vpa, &c->cud, &c->cuu, &c->cuf, &c->cub,
                                   &c->dl, &c->il, &c->csr, &c->ich, &c->ss, &c->setaf, &c->setab})
      if (!cap->empty()) caps.push_back(*cap);
  }
  int compiled = 0;
  for (const std::string& cap : caps) {
    const auto form = terminal::ParameterForm::compile(cap);
    if (!form) continue;
    ++compiled;
    for (int a : {0, 1, 9, 23, 24, 79, 80, 999})
      for (int b : {0, 7, 10, 79, 99}) {
        const char* theirs = tiparm(cap.c_str(), a, b);
        ASSERT_NE(theirs, nullptr) << cap;
        EXPECT_EQ(form->format(a, b), theirs) << cap << " " << a << "," << b;
      }
  }
  EXPECT_GE(compiled, 4);
}

}  // namespace
