// The console text streams: the line editor as key sequences (the line delivered and the bytes
// sent to the ROM console) and the writer on its three routes.
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/monitor_data.h"
#include "support/text_stream.h"

namespace {

using test::Bytes;

// Raw key codes and the terminal strings the line editor sends.
constexpr int kLeft = 0xA8, kRight = 0xA7, kIns = 0xA3, kDel = 0xE3, kF1 = 0x97, kHelp = 0x95;
const std::string kEscLeft = "\033D", kEscRight = "\033C";
const std::string kSave = "\033j", kRestore = "\033k";
const std::string kBlock = "\033x4", kUnderline = "\033y4";

std::string as_string(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

class ConsoleStreamsTest : public test::ConsoleTest {
 protected:
  void SetUp() override {
    driver().bind_console_stream(console.input());
    support::open_for_reading(console.input());
    driver().bind_console_stream(console.output());
    support::open_for_writing(console.output());
    console.keyboard.keys_via_dos = false;
  }
  console::ConsoleDriver& driver() { return console.driver; }
  support::TextStream& out() { return console.output(); }

  void push_keys(const std::vector<int>& keys) {
    for (int k : keys) machine.push_key(static_cast<std::uint8_t>(k));
  }
  std::string read_line() {
    support::String255 line;
    support::readln(console.input(), line);
    return line.str();
  }
  std::uint8_t monitor(std::uint16_t offset) { return view().monitor_byte(offset); }
};

// --- the line editor

struct LineCase {
  const char* name;
  std::vector<int> keys;
  std::string line;  // delivered
  std::string echo;  // sent to the ROM between the block cursor and the line end
};

const std::vector<LineCase> kLineCases = {
    {"enter on an empty line", {13}, "", ""},
    {"esc after typing", {'a', 'b', 'c', 27}, "", "abc"},
    {"insert inside",
     {'a', 'c', kLeft, 'b', 13},
     "abc",
     "ac" + kEscLeft + "b" + kSave + "c" + kRestore},
    {"right then insert",
     {'a', 'b', kLeft, kLeft, kRight, 'X', 13},
     "aXb",
     "ab" + kEscLeft + kEscLeft + kEscRight + "X" + kSave + "b" + kRestore},
    {"left at start and right at end are silent", {kLeft, 'a', kRight, 13}, "a", "a"},
    {"del inside",
     {'a', 'b', 'c', kLeft, kLeft, kDel, 13},
     "ac",
     "abc" + kEscLeft + kEscLeft + kSave + "c  " + kRestore},
    {"del at start",
     {'a', 'b', kLeft, kLeft, kDel, 13},
     "b",
     "ab" + kEscLeft + kEscLeft + kSave + "b  " + kRestore},
    {"del at end does nothing", {'a', 'b', kDel, 13}, "ab", "ab"},
    {"backspace at end", {'a', 'b', 8, 13}, "a", "ab\b \b"},
    {"backspace at start rings", {8, 'a', kLeft, 8, 13}, "a", "\aa" + kEscLeft + "\a"},
    {"backspace inside",
     {'a', 'b', 'c', kLeft, kLeft, 8, 13},
     "bc",
     "abc" + kEscLeft + kEscLeft + "\b" + kSave + "bc  " + kRestore},
    {"backspace before the last",
     {'a', 'b', 'c', kLeft, 8, 13},
     "ac",
     "abc" + kEscLeft + "\b" + kSave + "c  " + kRestore},
    {"overwrite inside, append at end",
     {'a', 'b', 'c', kLeft, kLeft, kIns, 'X', 'Y', 'Z', 13},
     "aXYZ",
     "abc" + kEscLeft + kEscLeft + kUnderline + "XYZ"},
    {"ins twice", {kIns, kIns, 'a', 13}, "a", kUnderline + kBlock + "a"},
    {"unknown extended keys ring", {kF1, 'a', kHelp, 13}, "a", "\aa\a"},
    {"control keys and 127 ring", {1, 127, 'a', 0xC0, 13}, "a", "\a\aa\a"},
    {"keypad digits type, keypad enter ends", {0xB7, 0xAD, 0x8D}, "7-", "7-"},
};

TEST_F(ConsoleStreamsTest, LineEditorKeySequences) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    clear_rom_log();
    push_keys(c.keys);
    EXPECT_EQ(read_line(), c.line);
    EXPECT_EQ(machine.keyboard().queued(), 0u);
    // The flush after the read writes the line end that the editor never echoes.
    std::string log = as_string(rom_log());
    EXPECT_EQ(log.substr(0, log.rfind("\r\n") + 2), kBlock + c.echo + "\r\n");
    EXPECT_TRUE(driver().line_insert_mode || c.echo.find(kUnderline) != std::string::npos);
  }
}

TEST_F(ConsoleStreamsTest, EnterOnEmptyLineLeavesOnlyTheLineEnd) {
  push_keys({13});
  read_line();
  support::TextStream& in = console.input();
  EXPECT_EQ(in.buffer_end, 2);
  EXPECT_EQ(in.buffer[0], 13);
  EXPECT_EQ(in.buffer[1], 10);
  EXPECT_EQ(monitor(platform::monitor::kCursorRow), 1);  // the flush moved to the next line
  EXPECT_EQ(monitor(platform::monitor::kCursorColumn), 0);
}

TEST_F(ConsoleStreamsTest, EscKeepsTheTypedTextOnScreen) {
  push_keys({'a', 'b', 'c', 27});
  EXPECT_EQ(read_line(), "");
  EXPECT_EQ(row_text(1), "abc");
  EXPECT_EQ(monitor(platform::monitor::kCursorRow), 1);
}

TEST_F(ConsoleStreamsTest, LineEndWaitsUntilTheWholeLineIsConsumed) {
  push_keys({'1', '2', ' ', '3', '4', 13});
  EXPECT_EQ(support::read_int(console.input()), 12);
  support::TextStream& in = console.input();
  EXPECT_LT(in.buffer_position, in.buffer_end);
  EXPECT_EQ(as_string(rom_log()).find("\r\n"), std::string::npos);
  EXPECT_EQ(support::readln_int(console.input()), 34);
  EXPECT_NE(as_string(rom_log()).find("\r\n"), std::string::npos);
}

// The limit: the cells from the cursor to the window's right edge, at most 126.
struct LimitCase {
  const char* name;
  int window_right;   // 1-based screen column of the window's right edge
  int cursor_column;  // 0-based screen column of the recorded cursor
  std::size_t limit;
};

TEST_F(ConsoleStreamsTest, LineLimitFollowsTheWindow) {
  const LimitCase cases[] = {
      {"80-column window, first column", 80, 0, 80},
      {"80-column window, column 76", 80, 75, 5},
      {"40-column window", 40, 0, 40},
      {"cursor just right of the edge", 40, 40, 0},
      {"cursor two right of the edge: no bound but the buffer", 40, 41, 126},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    terminal().set_window(1, 1, static_cast<std::uint8_t>(c.window_right), 25);
    view().set_monitor_byte(platform::monitor::kCursorColumn,
                            static_cast<std::uint8_t>(c.cursor_column));
    clear_rom_log();
    push_keys(std::vector<int>(c.limit + 1, 'x'));
    push_keys({13});
    EXPECT_EQ(read_line(), std::string(c.limit, 'x'));
    std::string log = as_string(rom_log());
    EXPECT_EQ(log.substr(0, kBlock.size() + c.limit + 1),
              kBlock + std::string(c.limit, 'x') + "\a");
  }
}

TEST_F(ConsoleStreamsTest, FullLineStillTakesOverwritesInside) {
  std::vector<int> keys(81, 'a');
  keys.insert(keys.end(), {kLeft, kIns, 'c', 'd', 13});
  push_keys(keys);
  EXPECT_EQ(read_line(), std::string(79, 'a') + "c");
  std::string log = as_string(rom_log());
  EXPECT_EQ(log.substr(0, log.find("\r\n")),
            kBlock + std::string(80, 'a') + "\a" + kEscLeft + kUnderline + "c\a");
  EXPECT_FALSE(driver().line_insert_mode);
}

// The echo of an edit inside a line that fills the row to column 80 stops there: the blanks
// that clear the old end never reach column 1 of the next row. The line is not touched.
TEST_F(ConsoleStreamsTest, EchoInsideAFullLineStaysInItsRow) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::string line;
    std::string shown;  // row 1 from column 71
  };
  const Case cases[] = {
      {"del", {kLeft, kLeft, kLeft, kDel, 13}, "abcdefgij", "abcdefgij"},
      {"backspace", {kLeft, kLeft, kLeft, 8, 13}, "abcdefhij", "abcdefhij"},
      {"insert after a backspace", {kLeft, 8, 'X', 13}, "abcdefghXj", "abcdefghXj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal().clear_window();
    terminal().move_cursor(1, 2);
    support::write(out(), "next row");
    terminal().move_cursor(71, 1);
    push_keys({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    push_keys(c.keys);
    EXPECT_EQ(read_line(), c.line);
    EXPECT_EQ(row_text(1).substr(70), c.shown);
    EXPECT_EQ(row_text(2).substr(0, 8), "next row");
  }
}

// --- the writer

struct Expect {
  int row, column;  // 1-based screen position
  char code;
};

struct WindowCase {
  const char* name;
  int column, row;  // window-relative start
  std::string text;
  std::vector<Expect> cells;
  int end_column, end_row;  // 0-based screen cursor afterwards
  std::string sent;         // the bytes 7, 8, 10 and 13 that reached the ROM
};

// The window is screen columns 11 to 20 and rows 5 to 8; "top" stands on its first row.
const std::vector<WindowCase> kWindowCases = {
    {"wrap at the right edge",
     9,
     1,
     "abc",
     {{5, 19, 'a'}, {5, 20, 'b'}, {6, 11, 'c'}, {5, 11, 't'}},
     11,
     5,
     ""},
    {"last cell scrolls",
     10,
     4,
     "xy",
     {{7, 20, 'x'}, {8, 11, 'y'}, {8, 20, ' '}, {5, 11, ' '}},
     11,
     7,
     ""},
    {"line feed on the bottom row scrolls",
     3,
     4,
     "a\nb",
     {{7, 13, 'a'}, {8, 13, ' '}, {8, 14, 'b'}, {5, 11, ' '}},
     14,
     7,
     ""},
    {"line feed above the bottom row",
     3,
     1,
     "a\nb",
     {{5, 13, 'a'}, {6, 14, 'b'}, {5, 11, 't'}},
     14,
     5,
     "\n"},
    {"carriage return to the window's first column", 5, 2, "abc\rX", {{6, 11, 'X'}}, 11, 5, ""},
    {"backspace in the first column does nothing",
     1,
     1,
     "\bZ",
     {{5, 11, 'Z'}, {5, 12, 'o'}},
     11,
     4,
     ""},
    {"backspace inside the window", 1, 2, "ab\bZ", {{6, 11, 'a'}, {6, 12, 'Z'}}, 12, 5, "\b"},
    {"bell", 1, 1, "\a", {{5, 11, 't'}}, 10, 4, "\a"},
};

TEST_F(ConsoleStreamsTest, WriterInAWindow) {
  for (const WindowCase& c : kWindowCases) {
    SCOPED_TRACE(c.name);
    // A marker right of the window, then the window and a word on its top row.
    terminal().set_window(1, 1, 80, 25);
    terminal().clear_window();
    terminal().move_cursor(21, 8);
    support::write(out(), "M");
    terminal().set_window(11, 5, 20, 8);
    support::write(out(), "top");
    terminal().move_cursor(static_cast<std::uint8_t>(c.column), static_cast<std::uint8_t>(c.row));
    clear_rom_log();
    support::write(out(), c.text);
    for (const Expect& e : c.cells)
      EXPECT_EQ(cell(e.row, e.column).code, static_cast<std::uint8_t>(e.code))
          << "row " << e.row << " column " << e.column;
    EXPECT_EQ(cell(8, 21).code, 'M');  // outside the window nothing moves
    bool scrolled = c.end_row == 7 && c.row == 4;
    EXPECT_EQ(
        cell(5, 11).code,
        scrolled ? ' ' : (c.row == 1 && c.column == 1 ? c.text.back() == 'Z' ? 'Z' : 't' : 't'));
    EXPECT_EQ(monitor(platform::monitor::kCursorColumn), c.end_column);
    EXPECT_EQ(monitor(platform::monitor::kCursorRow), c.end_row);
    // The control bytes that reached the ROM, and last the cursor move to where writing stopped.
    std::string log = as_string(rom_log());
    std::string controls;
    for (char ch : log)
      if (ch == 7 || ch == 8 || ch == 10 || ch == 13) controls += ch;
    EXPECT_EQ(controls, c.sent);
    std::string final_move = std::string("\x1BY") + static_cast<char>(32 + c.end_row) +
                             static_cast<char>(32 + c.end_column);
    EXPECT_TRUE(log.ends_with(final_move)) << log;
  }
}

TEST_F(ConsoleStreamsTest, WindowedDosRouteSendsEveryByteAndMovesAtTheEdge) {
  driver().output_via_rom = false;
  terminal().set_window(11, 5, 20, 8);
  terminal().move_cursor(9, 1);
  clear_rom_log();
  support::write(out(), "ab");
  // 'a' and 'b' through DOS, then column 1 of the next window row, then the final move.
  EXPECT_EQ(as_string(rom_log()), "ab\x1BY%*\x1BY%*");
  EXPECT_EQ(cell(5, 20).code, 'b');
}

TEST_F(ConsoleStreamsTest, FullScreenRomDrawsEscapeAndSendsOnlyFourControls) {
  clear_rom_log();
  support::write(out(),
                 "\x1B"
                 "E\ab\bc\r\nd");
  EXPECT_EQ(cell(1, 1).code, 27);
  EXPECT_EQ(cell(1, 2).code, 'E');
  EXPECT_EQ(cell(1, 3).code, 'c');
  EXPECT_EQ(cell(2, 1).code, 'd');
  EXPECT_EQ(as_string(rom_log()), "\a\b\r\n\x1BY!!");
}

TEST_F(ConsoleStreamsTest, FullScreenRomDrawsTheControlsTooWhileAskedTo) {
  driver().controls_as_glyphs = true;
  clear_rom_log();
  support::write(out(), "a\ab\bc\r\nd");
  EXPECT_EQ(row_codes(1).substr(0, 8), "a\ab\bc\r\nd");
  EXPECT_EQ(as_string(rom_log()), "\x1BY (");  // only the final move
}

TEST_F(ConsoleStreamsTest, FullScreenDosRouteSendsEveryByte) {
  driver().output_via_rom = false;
  clear_rom_log();
  support::write(out(), "a\x1Bq");
  EXPECT_EQ(as_string(rom_log()), "a\x1Bq\x1BY !");
}

TEST_F(ConsoleStreamsTest, FullScreenTextPastColumn80IsDropped) {
  terminal().move_cursor(79, 1);
  clear_rom_log();
  support::write(out(), "abcd");
  EXPECT_EQ(cell(1, 79).code, 'a');
  EXPECT_EQ(cell(1, 80).code, 'b');
  EXPECT_EQ(row_text(2), "");
  EXPECT_EQ(terminal().cursor_x(), 81);
  EXPECT_TRUE(rom_log().empty());  // the final move is outside the window: nothing sent
}

TEST_F(ConsoleStreamsTest, LongWriteReachesTheWriterInPiecesOf128) {
  std::vector<std::uint16_t> pieces;
  auto record = [&](support::StreamHandler original) {
    return [&pieces, original](support::TextStream& s) {
      pieces.push_back(s.buffer_position);
      return original(s);
    };
  };
  out().transfer_handler = record(out().transfer_handler);
  out().flush_handler = record(out().flush_handler);
  std::string text;
  for (char letter : {'A', 'B', 'C', 'D', 'E'}) text += std::string(60, letter) + "\r\n";
  support::write(out(), text);  // 310 bytes
  EXPECT_EQ(pieces, (std::vector<std::uint16_t>{128, 128, 54}));
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(row_text(row), std::string(60, static_cast<char>('A' + row - 1)));
  EXPECT_EQ(monitor(platform::monitor::kCursorRow), 5);
}

}  // namespace
