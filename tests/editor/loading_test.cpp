// Loading the file at start-up: the name, the checks, the file format as read, the limits
// and every failure, run as the whole program with raw keys.
#include "editor/loading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "console/font.h"
#include "editor/main_loop.h"
#include "editor_fixture.h"

namespace {

using test::EditorFixture;

std::string ctrl(char letter) {
  return std::string(1, static_cast<char>(letter & 0x1F));
}

std::string lines_of(int count, std::string_view text) {
  std::string out;
  for (int i = 0; i < count; ++i) out.append(text).append("\r\n");
  return out;
}

bool screen_shows(const EditorFixture& f, const std::string& text) {
  return f.screen_dump().find(text) != std::string::npos;
}

struct LoadCase {
  const char* name;
  std::optional<std::string> file;  // the bytes of T.TXT; nothing: there is no such file
  std::string keys;                 // from the start: the name typed at "File ? " and more
  int exit_code;                    // 124: editing, waiting for a key
  std::vector<std::string> lines;   // the text being edited (exit code 124)
  std::vector<std::string> shows;   // texts on the screen at the end, in this order
  int bells = 0;
  std::uint32_t heap = support::kDefaultHeapBytes;
};

const std::string kTooLong = "File Description Cannot Be Greater Than 64 Characters";
const std::string kNoMemory = "Not Enough Memory To Load The File t.txt";
const std::string kDataAfterCtrlZ = "The File t.txt Contains Data After A Ctrl-Z";
const std::string kBlock = lines_of(102, "abc");  // 510 bytes

TEST(LoadFile, FormatAsReadAndEveryOutcome) {
  const std::string w132(132, 'w');
  const std::vector<LoadCase> cases = {
      {"CR LF lines", "one\r\ntwo\r\n", "t.txt\r", 124, {"one", "two"}, {"one", "two"}},
      {"line feeds alone are text", "a\nb\n", "t.txt\r", 124, {"a\nb\n"}, {}},
      {"a letter without a line end", "a", "t.txt\r", 124, {"a"}, {}},
      {"two line ends give an empty line", "a\r\n\r\nb", "t.txt\r", 124, {"a", "", "b"}, {}},
      {"a carriage return alone ends a line", "a\rb\r", "t.txt\r", 124, {"a", "b"}, {}},
      // A save would cut off what follows a Ctrl-Z: such a file is refused, untouched.
      {"a Ctrl-Z inside line 3 with data after it",
       "l1\r\nl2\r\nab\x1A"
       "cd\r\nl4\r\n",
       "t.txt\r",
       0,
       {},
       {"File ? t.txt", kDataAfterCtrlZ},
       1},
      {"a Ctrl-Z as the last byte ends the data", "l1\r\nab\x1A", "t.txt\r", 124, {"l1", "ab"}, {}},
      // The text file reads 512 bytes at a time: a Ctrl-Z at the end of a block or at the
      // start of the next one.
      {"a Ctrl-Z as byte 512, the last", kBlock + "x\x1A", "t.txt\r", 124, {}, {}},
      {"a Ctrl-Z as byte 512, data after it",
       kBlock + "x\x1A" + "tail",
       "t.txt\r",
       0,
       {},
       {kDataAfterCtrlZ},
       1},
      {"a Ctrl-Z as byte 513, the last", kBlock + "xy\x1A", "t.txt\r", 124, {}, {}},
      {"a Ctrl-Z as byte 513, one more after it",
       kBlock + "xy\x1A\x1A",
       "t.txt\r",
       0,
       {},
       {kDataAfterCtrlZ},
       1},
      {"bytes are taken unchanged",
       "\ta \x01\x80\xFF  \r\n",
       "t.txt\r",
       124,
       {"\ta \x01\x80\xFF  "},
       {}},
      {"an empty file gives one empty line", "", "t.txt\r", 124, {""}, {}},
      {"a lone Ctrl-Z gives one empty line", "\x1A", "t.txt\r", 124, {""}, {}},
      {"a first Ctrl-Z with data after it", "\x1Aold", "t.txt\r", 0, {}, {kDataAfterCtrlZ}, 1},
      {"a line of 132 characters", "x\r\n" + w132 + "\r\n", "t.txt\r", 124, {"x", w132}, {}},
      {"a line of 133 characters",
       "x\r\n" + w132 + "w\r\n",
       "t.txt\r",
       0,
       {},
       {"File ? t.txt", "The File t.txt Contains Lines >132 Characters Wide"},
       1},
      {"2731 lines", lines_of(2731, "z"), "t.txt\r", 0, {}, {kNoMemory}, 1},
      {"a heap too small for the file", lines_of(20, "z"), "t.txt\r", 0, {}, {kNoMemory}, 1, 2000},
      {"a heap too small for a node", "z\r\n", "t.txt\r", 0, {}, {kNoMemory}, 1, 100},
      {"an empty answer", "z\r\n", "\r", 0, {}, {"File ?"}},
      {"a name of 65 characters", "z\r\n", std::string(65, 'A') + "\r", 0, {}, {kTooLong}},
      {"a name the check rejects", "z\r\n", "FOO*\r", 0, {}, {"* Is An Illegal Character"}},
      {"no such file: the question",
       std::nullopt,
       "t.txt\r",
       124,
       {},
       {"Can't find C:\\T.TXT", "Is this a new file ? (Y/N)"}},
      {"no such file: answered N",
       std::nullopt,
       "t.txt\rN",
       0,
       {},
       {"Can't find C:\\T.TXT", "Is this a new file ? (Y/N)"}},
      {"no such file: answered y", std::nullopt, "t.txt\ry", 124, {""}, {}},
      {"no such directory", std::nullopt, "C:\\NONE\\T.TXT\rY", 124, {""}, {}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(c.heap);
    if (c.file) f.write_host_file("t.txt", *c.file);
    f.push_keys(c.keys);
    EXPECT_EQ(f.run_program(), c.exit_code) << f.screen_dump();
    EXPECT_EQ(f.host.bells, c.bells);
    if (c.exit_code == 124 && !c.lines.empty()) {
      EXPECT_TRUE(f.ed.file_loaded);
      EXPECT_EQ(f.lines(), c.lines);
      EXPECT_EQ(f.ring_fault(), "");
      EXPECT_FALSE(f.ed.modified);
    }
    std::string screen = f.screen_dump();
    std::size_t at = 0;
    for (const std::string& text : c.shows) {
      std::string shown = text;
      for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 32) ch = '.';
      at = screen.find(shown, at);
      EXPECT_NE(at, std::string::npos) << shown << "\n" << screen;
    }
    if (!c.file) {
      EXPECT_EQ(f.dir.listing(), "");  // no file is made until a save
    }
  }
}

TEST(LoadFile, MessagesStandWhereTheCursorWasAndTheScreenStays) {
  EditorFixture f;
  f.write_host_file("t.txt", "x\r\n" + std::string(133, 'w') + "\r\n");
  f.push_keys("t.txt\r");
  EXPECT_EQ(f.run_program(), 0);
  EXPECT_EQ(f.row_text(1), "File ? t.txt");
  EXPECT_EQ(f.row_text(2), "The File t.txt Contains Lines >132 Characters Wide");
  EXPECT_FALSE(f.ed.file_loaded);
}

TEST(LoadFile, LimitsOf2730LinesAnd64Characters) {
  EditorFixture lines;
  lines.write_host_file("t.txt", lines_of(2730, "z"));
  lines.push_keys("t.txt\r");
  EXPECT_EQ(lines.run_program(), 124);
  EXPECT_EQ(lines.ed.line_count, 2730);
  EXPECT_EQ(lines.ed.line_capacity, 2730);
  EXPECT_EQ(lines.ring_fault(), "");

  // 64 characters pass the length check: the completed name is asked about.
  EditorFixture name;
  std::string long_name = "C:\\" + std::string(53, 'D') + "\\ABC.TXT";
  ASSERT_EQ(long_name.size(), 64u);
  name.push_keys(long_name + "\r");
  EXPECT_EQ(name.run_program(), 124);
  EXPECT_EQ(name.ed.loaded_spec.view(), long_name);
  EXPECT_TRUE(screen_shows(name, "Can't find " + name.ed.loaded_spec.str())) << name.screen_dump();

  // A name of 64 whose completed form would pass 64 characters is refused, not cut.
  EditorFixture cut;
  cut.push_keys("\\" + std::string(55, 'D') + "\\ABC.TXT\r");
  EXPECT_EQ(cut.run_program(), 0);
  EXPECT_TRUE(screen_shows(cut, kTooLong)) << cut.screen_dump();
}

TEST(LoadFile, ALowerCaseNameIsCompletedFromTheCurrentDirectory) {
  EditorFixture f;
  f.dir.mkdir("work");
  ASSERT_TRUE(f.machine.dos().set_current("C:\\WORK"));
  f.push_keys("foo\rY");
  EXPECT_EQ(f.run_program(), 124);
  EXPECT_EQ(f.ed.given_name.view(), "foo");
  EXPECT_EQ(f.ed.loaded_spec.view(), "C:\\WORK\\FOO.");
  EXPECT_EQ(f.row_codes(1).substr(27, 14), "C:FOO.        ");
}

TEST(LoadFile, AnEmptyFileIsEditedAsOneLineAndSavedAsTyped) {
  struct Case {
    const char* name;
    std::string keys;  // after the name
    std::optional<std::string> saved;
  };
  const std::vector<Case> cases = {
      {"quit at once: no question, nothing written", ctrl('K') + "Q", ""},
      {"saved untouched: one empty line", ctrl('K') + "X\r", "\r\n"},
      {"typed and saved", "hi\r" + ctrl('K') + "X\r", "hi\r\n\r\n"},
      {"^Y and backspace keep the end node", ctrl('Y') + ctrl('H') + "a" + ctrl('K') + "X\r",
       "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.write_host_file("t.txt", "");
    f.push_keys("t.txt\r" + c.keys);
    EXPECT_EQ(f.run_program(), 0) << f.screen_dump();
    EXPECT_EQ(f.read_host_file("t.txt"), c.saved);
    EXPECT_EQ(f.host.bells, 0);
  }
}

TEST(LoadFile, ANewFileComesIntoBeingAtItsFirstSave) {
  EditorFixture f;
  f.push_keys("new.txt\rYabc" + ctrl('K') + "S\r");
  EXPECT_EQ(f.run_program(), 124);
  EXPECT_EQ(f.read_host_file("new.txt"), "abc\r\n");
  EXPECT_EQ(f.ed.line_count, 1);
  EXPECT_FALSE(f.ed.modified);
}

// A read that fails after the file was opened is reported like the other failures and the
// partial text is not edited.
TEST(LoadFile, AReadErrorEndsTheProgram) {
  EditorFixture f;
  // Reading this process's memory from address 0 fails once the open has succeeded.
  if (::symlink("/proc/self/mem", f.host_path("t.txt").c_str()) != 0)
    GTEST_SKIP() << "no symbolic link";
  f.push_keys("t.txt\r");
  EXPECT_EQ(f.run_program(), 0) << f.screen_dump();
  EXPECT_EQ(f.row_text(2), "Error Reading t.txt");
  EXPECT_EQ(f.host.bells, 1);
  EXPECT_FALSE(f.ed.file_loaded);
}

// The name from the command line: the fixture's run time has none, so this test builds its
// own machine with a command tail.
TEST(LoadFile, TheFirstArgumentIsTheName) {
  for (int length : {64, 65}) {
    SCOPED_TRACE(length);
    test::ScriptHost host;
    test::TempDir dir;
    platform::Machine machine(host, console::glyph_table.data());
    machine.dos().mount('C', dir.path());
    machine.dos().set_current("C:\\");
    std::string name = "C:\\" + std::string(static_cast<std::size_t>(length - 9), 'D') + "\\T.TXT";
    machine.dos().set_command_tail(" " + name + " ignored more");
    support::Runtime runtime(machine);
    console::Console console(machine, runtime);
    editor::Editor ed(console, runtime);
    int code = -1;
    try {
      code = editor::run_program(ed);
    } catch (const platform::InputExhausted&) {
      code = 124;
    }
    EXPECT_EQ(ed.given_name.view(), name);
    // 64: asked whether it is a new file (no keys: waiting); 65: refused at once.
    EXPECT_EQ(code, length == 64 ? 124 : 0);
    EXPECT_EQ(ed.loaded_spec.view(), length == 64 ? name : "");
    // Waiting at the new-file question, the text is the first node alone.
    if (ed.first_node != nullptr) runtime.heap().destroy(ed.first_node, editor::kLineNodeCost);
  }
}

}  // namespace
