// The output engine against a small terminal emulator (host/terminal_emulator.h): whatever
// bytes the engine chooses, the emulator must end up showing exactly the frame. Plus the exact
// bytes of the frames that matter for speed.
#include "terminal/terminal_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/code_page.h"
#include "terminal/delta_between.h"
#include "terminal/terminal_emulator.h"
#include "terminal/terminal_writer.h"

namespace terminal {
namespace {

using namespace emulated;
const std::string kSave = "\0337", kRestore = "\0338";  // ESC 7, ESC 8: the cursor

// --- screens

struct Screen {
  Cells cells{};
  Cursor cursor{};

  Screen& text(int row, int column, std::string_view s, int fg = 7, int bg = 0) {
    for (char c : s) {
      if (column >= kColumns) break;
      cells[static_cast<std::size_t>(row * kColumns + column++)] = {static_cast<std::uint8_t>(c),
                                                                    static_cast<std::uint8_t>(fg),
                                                                    static_cast<std::uint8_t>(bg)};
    }
    return *this;
  }
  Screen& at(int row, int column) {
    cursor.row = row;
    cursor.column = column;
    return *this;
  }
};

// The editor's screen: status line, ruler, text rows of a file of 132-character lines (the
// first 79 shown, '+' in the last column) starting at line first.
std::string ruler() {
  std::string r;
  for (int i = 1; i <= 80; ++i)
    r += i % 10 == 0 ? static_cast<char>('0' + i / 10 % 10) : i % 5 == 0 ? '+' : '-';
  return r;
}

std::string big_line(int n) {
  static const char* words[] = {"the",  "quick", "brown", "fox", "jumps",
                                "over", "a",     "lazy",  "dog"};
  std::string line = std::to_string(10000 + n).substr(1) + " ";
  for (unsigned k = static_cast<unsigned>(n) * 7u; line.size() < 79; k = k * 1103515245u + 12345u)
    line += std::string(words[(k >> 16) % 9]) + " ";
  return line.substr(0, 79) + "+";
}

Screen big_file_view(int first, int cursor_line) {
  Screen s;
  char status[16];
  std::snprintf(status, sizeof status, " L:%4d  C:  1", cursor_line);
  s.text(0, 0, status).text(0, 17, "INS").text(0, 27, "C:BIG.TXT").text(0, 41, "HELP: HelpKey");
  s.text(1, 0, ruler());
  for (int r = 2; r < kRows; ++r) s.text(r, 0, big_line(first + r - 2));
  return s.at(cursor_line - first + 2, 0);
}

// The bytes one frame sends after another, on a fresh engine over the xterm caps.
struct Pair {
  explicit Pair(const TerminalCaps& caps = xterm_caps()) : engine(caps, true) {}
  TerminalOutput engine;
  Emulator terminal{{}};
  std::string out;

  std::string send(const Screen& s) {
    out.clear();
    engine.frame(s.cells, s.cursor, out);
    terminal.feed(out);
    return out;
  }
  std::string step(const Screen& before, const Screen& after) {
    send(before);
    return send(after);
  }
};

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B)
      out += "\\e";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\b')
      out += "\\b";
    else if (c < 0x20)
      out += "^" + std::string(1, static_cast<char>(c + 64));
    else
      out += static_cast<char>(c);
  }
  return out;
}

// --- exact bytes

// A typed character at the end of a line: the character, then the column field of the status
// line, with the cursor saved and restored around it.
TEST(TerminalOutput, TypedCharacterAtTheEndOfALine) {
  Screen before, after;
  before.text(0, 0, " L:   1  C: 10").text(2, 0, "abcdefghi").text(2, 79, "<").at(2, 9);
  after = before;
  after.text(0, 0, " L:   1  C: 11").text(2, 9, "j").at(2, 10);
  Pair p;
  EXPECT_EQ(printable(p.step(before, after)), printable("j" + kSave + "\x1b[;14H1" + kRestore));
  expect_shows(p.terminal, after.cells, after.cursor, "typed");
}

// A typed character before the rest of a line: the rest moves right in the terminal, and only
// the character is written. Without a way to insert, the rest is written again.
TEST(TerminalOutput, TypedCharacterBeforeTextInsertsACell) {
  Screen before, after;
  before.text(0, 0, " L:   1  C: 10").text(2, 0, "abcdefghiNOTES").at(2, 9);
  after = before;
  after.text(0, 0, " L:   1  C: 11").text(2, 9, "jNOTES").at(2, 10);
  Pair p;
  EXPECT_EQ(printable(p.step(before, after)),
            printable("\x1b[@j" + kSave + "\x1b[;14H1" + kRestore));
  expect_shows(p.terminal, after.cells, after.cursor, "typed");
  TerminalCaps no_insert = xterm_caps();
  no_insert.ich = "";
  Pair q(no_insert);
  EXPECT_EQ(printable(q.step(before, after)),
            printable("j" + kSave + "NOTES\x1b[;14H1" + kRestore));
  expect_shows(q.terminal, after.cells, after.cursor, "typed without insert");
  // Into a long line whose last column holds a mark that stays: the mark is mended after the
  // shift, still far cheaper than writing the 70 cells after the cursor again.
  Screen long_before, long_after;
  const std::string text =
      "0001 the quick brown fox jumps over a lazy dog while seven plain "
      "text files wait on";
  long_before.text(0, 0, " L:   1  C: 10").text(2, 0, text.substr(0, 79)).text(2, 79, "+").at(2, 9);
  long_after = long_before;
  long_after.text(0, 0, " L:   1  C: 11")
      .text(2, 9, "j" + text.substr(9, 69))
      .text(2, 79, "+")
      .at(2, 10);
  Pair l;
  const std::string sent = l.step(long_before, long_after);
  EXPECT_EQ(printable(sent), printable("\x1b[@j" + kSave + "\x1b[80G+\x1b[;14H1" + kRestore));
  expect_shows(l.terminal, long_after.cells, long_after.cursor, "typed into a long line");
  std::string error;
  if (const std::optional<TerminalCaps> caps = read_terminal_caps("xterm-256color", error)) {
    Pair r(*caps);
    EXPECT_EQ(printable(r.step(before, after)),
              printable("\x1b[@j" + kSave + "\x1b[;14H1" + kRestore));
  }
}

// Every count of cells to insert, one to the most, at a start where the cells after it are
// looked at in one go, and at starts near the row's end: the cells are inserted wherever the
// rest of the row moves right by as many, and the row shows right everywhere.
TEST(TerminalOutput, EachCountOfInsertedCellsIsFound) {
  const std::string text = "NOTES AND THE REST OF A LINE LONG ENOUGH TO BE WORTH MOVING";
  for (int k = 1; k <= TerminalStrings::kMaxInsert; ++k) {
    Screen before, after;
    before.text(2, 0, "abcdefghi" + text).at(2, 9);
    after = before;
    after.text(2, 9, std::string(static_cast<std::size_t>(k), 'x') + text).at(2, 9 + k);
    Pair p;
    const std::string insert = k == 1 ? "\x1b[@" : "\x1b[" + std::to_string(k) + "@";
    EXPECT_EQ(printable(p.step(before, after)),
              printable(insert + std::string(static_cast<std::size_t>(k), 'x')))
        << k << " cells";
    expect_shows(p.terminal, after.cells, after.cursor, "inserted");
  }
  // Near the row's end the moved cells are few: whatever is chosen shows right.
  for (int start : {66, 70, 71, 72, 75}) {
    for (int k : {1, 3, 8}) {
      Screen before, after;
      before.text(4, 0, std::string(static_cast<std::size_t>(start), '-') + "0123456789ABCDEF")
          .at(4, start);
      after = before;
      after.text(4, start, std::string(static_cast<std::size_t>(k), 'x') + "0123456789ABCDEF")
          .at(4, std::min(start + k, kColumns - 1));
      Pair p;
      p.step(before, after);
      expect_shows(p.terminal, after.cells, after.cursor, "inserted near the end");
    }
  }
}

// A row written to its last column leaves the cursor waiting there to wrap; cells inserted at
// the start of the next row must not be inserted into the row above instead.
TEST(TerminalOutput, InsertionAfterARowWrittenToItsLastColumn) {
  Screen before, after;
  before.text(6, 0, "lorem ipsum").text(6, 79, "<").at(0, 0);
  after = before;
  after.text(5, 0, std::string(79, 'x') + "+").text(6, 0, "005lorem ipsum").text(6, 79, "<");
  Pair p;
  const std::string sent = p.step(before, after);
  expect_shows(p.terminal, after.cells, after.cursor, "inserted after a full row");
  EXPECT_EQ(printable(sent).find("+\\e[3@"), std::string::npos) << printable(sent);
}

// The exact bytes of the frames that matter, each after the one before it.
TEST(TerminalOutput, ExactBytesOfCommonFrames) {
  struct Row {
    const char* name;
    Screen before, after;
    std::string bytes;
  };
  Screen typed_before;
  typed_before.text(0, 0, " L:   2  C:  5").text(2, 0, "abcdNOTES").text(2, 79, "<").at(2, 4);
  Screen typed_after = typed_before;
  typed_after.text(0, 0, " L:   2  C:  6").text(2, 4, "xNOTES").at(2, 5);

  Screen prompt_before;
  prompt_before.text(0, 0, "^K").text(2, 0, "some text").at(0, 2);
  Screen prompt_after = prompt_before;
  prompt_after.text(0, 0, "File ? ").at(0, 7);

  Screen down_before;
  down_before.text(0, 0, " L:   3  C:  5").text(4, 0, "line four").at(4, 4);
  Screen down_after = down_before;
  down_after.text(0, 0, " L:   4  C:  5").at(5, 4);

  // A run that passes the cursor's place, and a run that reaches the row's blank tail.
  Screen run_before;
  run_before.text(0, 0, " L:   3  C:  5").text(3, 0, "abcdefghij").at(3, 2);
  Screen run_after = run_before;
  run_after.text(0, 0, " L:   3  C:  6").text(3, 2, "XYZWVU").at(3, 5);
  Screen tail_before;
  tail_before.text(3, 0, std::string(80, 'q')).at(3, 0);
  Screen tail_after;
  tail_after.text(3, 0, "qqqXYZ").at(3, 0);

  // Words: the runs go on over gaps that cost no more to write again than a move right
  // (ESC [ C, 3 bytes), not over a longer gap nor a blank in other colours.
  Screen words_before;
  words_before.text(5, 30, " ", 7, 4).at(5, 0);
  Screen words_after = words_before;
  words_after.text(5, 0, "ab cd   ef    gh").text(5, 29, "i").text(5, 31, "j").at(5, 0);

  Screen same = big_file_view(1, 1);
  Screen shape = same;
  shape.cursor.shape = CursorShape::underline;
  Screen hidden = same;
  hidden.cursor.visible = false;

  const Row rows[] = {
      // Inserting before the rest of the line: the character and the shifted rest, then the
      // status field; the cursor saved after the character.
      {"insert before text", typed_before, typed_after, "x" + kSave + "NOTES\x1b[;14H6" + kRestore},
      // The prompt on a row cleared before: written with its last blank, which is cheaper than
      // a cursor move to after it.
      {"prompt", prompt_before, prompt_after, "\rFile ? "},
      // Cursor down: a line feed to the new place, saved, and the status field.
      {"cursor down", down_before, down_after, "\n" + kSave + "\x1b[;7H4" + kRestore},
      // The cursor saved in the middle of the run that passes its place.
      {"run past the cursor", run_before, run_after, "XYZ" + kSave + "WVU\x1b[;14H6" + kRestore},
      // The run stops where the blank tail begins: the rest of the row cleared.
      {"run into the tail", tail_before, tail_after, "qqqXYZ\x1b[K\r"},
      {"words", words_before, words_after, "\x1b[37m\x1b[40mab cd   ef\x1b[4Cgh\x1b[30Gi\x1b[Cj\r"},
      {"same frame", same, same, ""},
      {"cursor shape", same, shape, "\x1b[4 q"},
      {"cursor hidden", same, hidden, "\x1b[?25l"},
      {"cursor shown", hidden, same, "\x1b[?12l\x1b[?25h\x1b[2 q"},
  };
  for (const Row& row : rows) {
    Pair p;
    EXPECT_EQ(printable(p.step(row.before, row.after)), printable(row.bytes)) << row.name;
    expect_shows(p.terminal, row.after.cells, row.after.cursor, row.name);
  }
}

// The prompt still reaches the terminal whole when other rows change in the same frame.
TEST(TerminalOutput, PromptAppearsWithItsBlankBesideABox) {
  Screen before = big_file_view(1, 1);
  before.text(0, 0, std::string(80, ' ')).text(0, 0, "^K").at(0, 2);
  Screen after = before;
  after.text(0, 0, "File ? ").at(0, 7);
  after.text(19, 20, "\xC9" + std::string(24, '\xCD') + "\xBB");
  after.text(20, 20, "\xBA Default Is C:\\BIG.TXT   \xBA");
  after.text(21, 20, "\xC8" + std::string(24, '\xCD') + "\xBC");
  Pair p;
  const std::string bytes = p.step(before, after);
  EXPECT_NE(bytes.find("File ? "), std::string::npos) << printable(bytes);
  expect_shows(p.terminal, after.cells, after.cursor, "box");
}

// One cursor-down at the bottom: the view moves up a line, redrawing 23 rows in the program.
// The terminal gets a line feed on the last row of a scroll region over the text area (set at
// the first such move) and the one new row, not 23 rows.
TEST(TerminalOutput, ScrollingTheTextAreaMovesLines) {
  Pair p;
  p.send(big_file_view(100, 122));
  const std::string first = p.send(big_file_view(101, 123));
  EXPECT_NE(first.find("\x1b[3;25r"), std::string::npos) << printable(first);
  expect_shows(p.terminal, big_file_view(101, 123).cells, big_file_view(101, 123).cursor, "first");
  const Screen after = big_file_view(102, 124);
  const std::string bytes = p.send(after);
  EXPECT_EQ(printable(bytes), printable("\n" + kSave + big_line(124) + "\x1b[;7H4" + kRestore));
  expect_shows(p.terminal, after.cells, after.cursor, "scroll up");
  // And back: a line inserted at the top of the text area.
  const Screen before = big_file_view(101, 123);
  const std::string back = p.send(before);
  EXPECT_NE(back.find("\x1b[L"), std::string::npos) << printable(back);
  EXPECT_LE(back.size(), 100u) << printable(back);
  expect_shows(p.terminal, before.cells, before.cursor, "scroll down");
}

TEST(TerminalOutput, PageOfTwentyTwoLines) {
  Pair p;
  const Screen before = big_file_view(1, 1);
  const Screen after = big_file_view(23, 23);
  const std::string bytes = p.step(before, after);
  EXPECT_LE(bytes.size(), 2000u);
  expect_shows(p.terminal, after.cells, after.cursor, "page");
}

// A box white on blue: the background is set once for the whole box and once back after it.
TEST(TerminalOutput, ColoursAreSetOnlyWhereTheyChange) {
  Screen plain = big_file_view(1, 1);
  Screen boxed = plain;
  for (int r = 10; r < 14; ++r) boxed.text(r, 20, std::string(40, ' '), 7, 1);
  boxed.text(11, 22, "Run-time error 200", 6, 1);
  Pair p;
  const std::string bytes = p.step(plain, boxed);
  auto count = [&bytes](std::string_view s) {
    int n = 0;
    for (std::size_t at = bytes.find(s); at != std::string::npos; at = bytes.find(s, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\x1b[44m"), 1) << printable(bytes);  // machine blue 1 is ANSI 4
  EXPECT_EQ(count("\x1b[33m"), 1) << printable(bytes);  // machine yellow 6 is ANSI 3
  expect_shows(p.terminal, boxed.cells, boxed.cursor, "box");
  const std::string back = p.send(plain);
  EXPECT_NE(back.find("\x1b[40m"), std::string::npos) << printable(back);
  expect_shows(p.terminal, plain.cells, plain.cursor, "box gone");
}

// A repaint after invalidate clears first and draws only what is not blank.
TEST(TerminalOutput, InvalidateRepaintsAll) {
  Pair p;
  const Screen s = big_file_view(1, 1);
  p.send(s);
  p.engine.invalidate();
  const std::string bytes = p.send(s);
  EXPECT_EQ(bytes.rfind("\x1b(B\x1b[m\x1b[?7h\x1b[1;25r\x1b[40m\x1b[H\x1b[2J", 0), 0u)
      << printable(bytes);
  expect_shows(p.terminal, s.cells, s.cursor, "repaint");
  EXPECT_EQ(p.send(s), "");
}

// --- every frame shows right, whatever the terminal can do

struct Variant {
  const char* name;
  TerminalCaps caps;
  Emulator::Options terminal;
  Shows how = {};
};

std::vector<Variant> variants() {
  std::vector<Variant> v;
  v.push_back({"xterm", xterm_caps(), {}});
  Variant keeps_colours{"rc keeps colours", xterm_caps(), {}};
  keeps_colours.terminal.rc_restores_colours = false;
  v.push_back(keeps_colours);
  Variant no_bce{"no bce", xterm_caps(), {}};
  no_bce.caps.bce = no_bce.terminal.bce = false;
  v.push_back(no_bce);
  Variant ascii{"ascii", xterm_caps(), {}};
  ascii.how.utf8 = false;
  v.push_back(ascii);
  Variant mono{"reverse only", xterm_caps(), {}};
  mono.caps.setaf = mono.caps.setab = "";
  mono.caps.colors = 0;
  mono.how.colour = false;
  mono.caps.bce = mono.terminal.bce = false;
  v.push_back(mono);
  Variant wraps{"wraps at once", xterm_caps(), {}};
  wraps.caps.xenl = wraps.terminal.xenl = false;
  wraps.how.skip_corner = true;
  v.push_back(wraps);
  Variant bare{"cup and clear only", TerminalCaps{}, {}};
  bare.caps.cup = "\x1b[%i%p1%d;%p2%dH";
  bare.caps.clear = "\x1b[H\x1b[2J";
  bare.caps.setaf = xterm_caps().setaf;
  bare.caps.setab = xterm_caps().setab;
  bare.caps.colors = 8;
  bare.caps.am = bare.caps.xenl = true;
  bare.how.can_hide = bare.how.shapes = false;
  v.push_back(bare);
  Variant region{"region, no line ops", xterm_caps(), {}};
  region.caps.dl = region.caps.il = "";
  region.caps.dl1 = "\x1b[M";
  region.caps.il1 = "";
  v.push_back(region);
  Variant taller{"30 by 100", xterm_caps(), {}};
  taller.terminal.rows = 30;
  taller.terminal.columns = 100;
  v.push_back(taller);
  // Smaller than the screen: the part of it the view shows.
  Variant short_one{"24 by 80", xterm_caps(), {}};
  short_one.terminal.rows = 24;
  v.push_back(short_one);
  Variant small{"20 by 60, no bce", xterm_caps(), {}};
  small.caps.bce = small.terminal.bce = false;
  small.terminal.rows = 20;
  small.terminal.columns = 60;
  v.push_back(small);
  Variant smallest{"10 by 40, wraps at once", xterm_caps(), {}};
  smallest.caps.xenl = smallest.terminal.xenl = false;
  smallest.terminal.rows = 10;
  smallest.terminal.columns = 40;
  v.push_back(smallest);
  Variant narrow{"30 by 50", xterm_caps(), {}};
  narrow.terminal.rows = 30;
  narrow.terminal.columns = 50;
  v.push_back(narrow);
  return v;
}

// Frames such as an editor makes: text typed and deleted, bands of rows moved up and down,
// pages, a screen gone blank, boxes in colour, any glyph, the cursor anywhere.
class FrameMaker {
 public:
  explicit FrameMaker(unsigned seed) : random_(seed) { screen_ = big_file_view(1, 1); }

  const Screen& next() {
    switch (pick(10)) {
      case 0:
      case 1:
        type_text();
        break;
      case 2:
        move_band();
        break;
      case 3:
        screen_ = big_file_view(1 + pick(2000), 1);
        break;
      case 4:
        box();
        break;
      case 5:
        blank_out();
        break;
      case 6:
        for (int i = pick(40); i > 0; --i) cell(pick(kRows), pick(kColumns)) = any_cell();
        break;
      case 7:
      case 8:
        type_at_cursor();
        return screen_;
      default:
        break;
    }
    screen_.at(pick(kRows), pick(kColumns));
    screen_.cursor.shape = pick(8) == 0 ? CursorShape::underline : CursorShape::block;
    screen_.cursor.visible = pick(12) != 0;
    return screen_;
  }
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

 private:
  console::Cell& cell(int r, int c) {
    return screen_.cells[static_cast<std::size_t>(r * kColumns + c)];
  }
  console::Cell any_cell() {
    const int colours[] = {0, 7, 7, 7, 1, 6};
    return {static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(colours[pick(6)]),
            static_cast<std::uint8_t>(pick(3) == 0 ? colours[pick(6)] : 0)};
  }
  void type_text() {
    const int r = pick(kRows), c = pick(kColumns);
    std::string s;
    for (int i = pick(12); i > 0; --i) s += static_cast<char>(pick(3) == 0 ? ' ' : 'a' + pick(26));
    screen_.text(r, c, s);
  }
  // A character typed at the cursor, the rest of the row moving right, a field of the first
  // row counting (now and then in colour), the cursor one to the right.
  void type_at_cursor() {
    const int r = screen_.cursor.row, c = screen_.cursor.column;
    for (int i = kColumns - 2; i > c; --i) cell(r, i) = cell(r, i - 1);
    cell(r, c) = {static_cast<std::uint8_t>('a' + pick(26)), 7, 0};
    const int colour = pick(4) == 0 ? 1 + pick(7) : 0;
    screen_.text(0, 11, std::to_string(100 + pick(900)), 7 - colour % 7, colour);
    screen_.cursor.column = std::min(c + 1, kColumns - 1);
  }
  void move_band() {
    // Half the time the editor's own: the text area, rows 3 to 25.
    const bool text_area = pick(2) == 0;
    const int top = text_area ? 2 : pick(kRows - 1);
    const int bottom = text_area ? kRows - 1 : top + 1 + pick(kRows - 1 - top);
    const int shift = 1 + pick(std::min(4, bottom - top));
    const bool up = pick(2) == 0;
    Cells moved = screen_.cells;
    for (int r = top; r <= bottom; ++r) {
      const int from = up ? r + shift : r - shift;
      for (int c = 0; c < kColumns; ++c)
        moved[static_cast<std::size_t>(r * kColumns + c)] =
            from >= top && from <= bottom ? cell(from, c) : console::Cell{};
    }
    screen_.cells = moved;
    const int fresh = up ? bottom - shift + 1 : top;
    for (int r = fresh; r < fresh + shift; ++r)
      if (pick(2)) screen_.text(r, 0, big_line(pick(3000)));
  }
  void box() {
    const int top = pick(kRows - 3), left = pick(kColumns - 10);
    const int bg = pick(8), fg = pick(8);
    for (int r = top; r < top + 3; ++r) screen_.text(r, left, std::string(10, '\xB0'), fg, bg);
  }
  void blank_out() {
    const int bg = pick(4) == 0 ? pick(8) : 0;
    const std::uint8_t codes[] = {0x00, 0x20, 0x7F, 0xFF};
    const int from = pick(3) == 0 ? 0 : pick(kRows);
    for (int i = from * kColumns; i < kCells; ++i)
      screen_.cells[static_cast<std::size_t>(i)] = {
          codes[pick(4)], static_cast<std::uint8_t>(pick(8)), static_cast<std::uint8_t>(bg)};
  }
  static constexpr int kCells = TerminalOutput::kCells;

  std::mt19937 random_;
  Screen screen_;
};

// The screen as a view shows it, row for row from the terminal's top left; the cursor on it.
Screen seen_through(const View& view, const Screen& s) {
  Screen seen;
  for (int t = 0; t < view.rows; ++t)
    for (int c = 0; c < view.columns; ++c)
      seen.cells[static_cast<std::size_t>(t * kColumns + c)] = s.cells[static_cast<std::size_t>(
          view.row_of[static_cast<std::size_t>(t)] * kColumns + view.column_offset + c)];
  seen.cursor = s.cursor;
  seen.cursor.row = view.terminal_row(s.cursor.row);
  seen.cursor.column = s.cursor.column - view.column_offset;
  EXPECT_GE(seen.cursor.row, 0) << "the cursor's row is out of view";
  EXPECT_TRUE(seen.cursor.column >= 0 && seen.cursor.column < view.columns)
      << "the cursor's column is out of view";
  return seen;
}

TEST(TerminalOutput, EveryFrameShowsRightOnEveryKindOfTerminal) {
  for (const Variant& v : variants()) {
    TerminalOutput engine(v.caps, v.how.utf8);
    engine.set_size(v.terminal.rows, v.terminal.columns);
    Emulator terminal(v.terminal);
    std::string out;
    engine.enter(out);
    FrameMaker maker(1234);
    TerminalOutput::Cells last{};
    for (int i = 0; i < 1500; ++i) {
      const Screen& s = maker.next();
      if (maker.pick(50) == 0) engine.invalidate();
      // Every other frame names just the rows that changed, as the terminal host does.
      std::uint32_t rows = TerminalOutput::kAllRows;
      if (i % 2 == 1) {
        rows = 0;
        for (int c = 0; c < TerminalOutput::kCells; ++c)
          if (!(s.cells[static_cast<std::size_t>(c)] == last[static_cast<std::size_t>(c)]))
            rows |= 1u << (c / kColumns);
      }
      last = s.cells;
      out.clear();
      engine.frame(s.cells, s.cursor, out, rows);
      terminal.feed(out);
      const std::string where = std::string(v.name) + " frame " + std::to_string(i);
      const Screen seen = seen_through(engine.view(), s);
      Shows how = v.how;
      how.rows = engine.view().rows;
      how.columns = engine.view().columns;
      expect_shows(terminal, seen.cells, seen.cursor, where, how);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << where << " was sent as: " << printable(out);
        return;
      }
      out.clear();
      engine.frame(s.cells, s.cursor, out, i % 2 ? 0u : TerminalOutput::kAllRows);
      ASSERT_EQ(out, "") << where << ": the same frame again";
    }
    // A taller or wider terminal keeps the rest of the screen blank.
    for (int r = 0; r < v.terminal.rows; ++r)
      for (int c = r < kRows ? kColumns : 0; c < v.terminal.columns; ++c)
        ASSERT_EQ(terminal.at(r, c).ch, U' ') << v.name << " " << r << "," << c;
  }
}

TEST(TerminalOutput, EnterAndLeave) {
  TerminalOutput engine(xterm_caps(), true);
  std::string out;
  engine.enter(out);
  EXPECT_EQ(out, "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=");
  out.clear();
  engine.leave(out);
  EXPECT_EQ(out,
            "\x1b[1;25r\x1b(B\x1b[m\x1b[39;49m\x1b[?12l\x1b[?25h\x1b[0 q\x1b[?1l\x1b>\x1b[?1049l"
            "\x1b[23;0;0t");
  EXPECT_EQ(engine.leave_bytes(), out);
  engine.set_size(40, 100);
  EXPECT_EQ(engine.leave_bytes().rfind("\x1b[1;40r", 0), 0u);

  // The cursor's own shape is shape 0 where the terminal takes shapes, else its Se; without a
  // screen of its own, the editor's is cleared last.
  TerminalCaps plain = xterm_caps();
  plain.ss.clear();
  plain.se = "<se>";
  plain.smcup.clear();
  plain.rmcup.clear();
  const std::string bytes = TerminalOutput(plain, true).leave_bytes();
  EXPECT_NE(bytes.find("<se>"), std::string::npos) << printable(bytes);
  EXPECT_EQ(bytes.substr(bytes.size() - 7), "\x1b[H\x1b[2J") << printable(bytes);
  plain.clear.clear();
  const std::string no_clear = TerminalOutput(plain, true).leave_bytes();
  EXPECT_EQ(no_clear.substr(no_clear.size() - 6), "\x1b[H\x1b[J") << printable(no_clear);
}

// The notice of a terminal too small: a cleared screen with its text; then the screen comes back
// whole.
TEST(TerminalOutput, NoticeThenTheScreenAgain) {
  Pair p;
  const Screen s = big_file_view(1, 1);
  p.send(s);
  p.out.clear();
  p.engine.notice("edit needs 80 by 25", p.out);
  EXPECT_EQ(p.out, "\x1b(B\x1b[m\x1b[H\x1b[2Jedit needs 80 by 25");
  p.terminal.feed(p.out);
  p.send(s);
  expect_shows(p.terminal, s.cells, s.cursor, "after the notice");
  p.out.clear();
  p.engine.bell(p.out);
  EXPECT_EQ(p.out, "\a");
}

// A terminal grown from a part of the screen to the whole of it shows the whole again, row r on
// row r, with no pan left from the part.
TEST(TerminalOutput, GrownToTheWholeScreenShowsItAll) {
  TerminalOutput engine(xterm_caps(), true);
  engine.set_size(12, 50);
  std::string out;
  engine.frame(big_file_view(1, 8).cells, big_file_view(1, 8).cursor, out);
  engine.frame(big_file_view(2, 9).cells, big_file_view(2, 9).cursor, out);
  ASSERT_FALSE(engine.view().is_whole());
  engine.set_size(kRows, kColumns);
  EXPECT_TRUE(engine.view().is_whole());
  EXPECT_FALSE(engine.pan().active);
  Emulator terminal{{}};
  const Screen s = big_file_view(3, 10);
  out.clear();
  engine.frame(s.cells, s.cursor, out);
  terminal.feed(out);
  expect_shows(terminal, s.cells, s.cursor, "grown to 80 by 25");
}

// The description from the terminfo database, where it has one for xterm-256color.
TEST(TerminalOutput, ReadsTheTerminalDescription) {
  std::string error;
  const std::optional<TerminalCaps> caps = read_terminal_caps("xterm-256color", error);
  if (!caps) GTEST_SKIP() << error;
  EXPECT_EQ(caps->cup, xterm_caps().cup);
  EXPECT_EQ(caps->el, "\x1b[K");
  EXPECT_TRUE(caps->bce && caps->xenl && caps->am);
  EXPECT_GE(caps->colors, 8);
  EXPECT_FALSE(read_terminal_caps("no-such-terminal-type", error));
  EXPECT_NE(error.find("no-such-terminal-type"), std::string::npos);
}

// Rows packed from their cells' forms pack as the cells themselves do, where forms of one code
// come in other colours from frame to frame and within a row.
TEST(FramePlanner, RowsPackedFromFormsAsFromCells) {
  const TerminalStrings strings(xterm_caps(), true);
  FramePlanner told(strings), plain(strings);
  FramePlanner::Cells cells{};
  std::vector<platform::CellForm> forms(FramePlanner::kCells, platform::cell_form(0x20, 7, 0x20));
  told.take(cells, ~0u);
  std::mt19937 random(7);
  for (int frame = 0; frame < 20; ++frame) {
    ScreenDelta delta;
    for (int r = 0; r < FramePlanner::kRows; r += 1 + frame % 3) {
      delta.rows |= 1u << r;
      // Some rows told whole, some only a few columns.
      const int first = r % 2 ? 3 : 0, last = r % 2 ? 9 : FramePlanner::kColumns - 1;
      if (r % 2) delta.columns[static_cast<std::size_t>(r)] = {3, 9};
      for (int c = first; c <= last; ++c) {
        const auto code = static_cast<std::uint8_t>(0x41 + random() % 3);
        const unsigned fills = random() % 64;
        const std::size_t i = static_cast<std::size_t>(r * FramePlanner::kColumns + c);
        forms[i] = platform::cell_form(code, fills, code);
        cells[i] = {code, static_cast<std::uint8_t>(fills & 7),
                    static_cast<std::uint8_t>(fills >> 3)};
      }
    }
    delta.forms = forms.data();
    delta.form_rows = ~0u;
    told.take(cells, delta);
    plain.take(cells, ~0u);
    ASSERT_TRUE(std::equal(told.want(), told.want() + FramePlanner::kCells, plain.want()))
        << "frame " << frame;
    told.sent();
    plain.sent();
  }
}

// The kinds of terminal the whole screen fits, and one more.
std::vector<Variant> kinds_the_screen_fits(const Variant& extra) {
  std::vector<Variant> kinds;
  for (const Variant& v : variants())
    if (v.terminal.rows >= kRows && v.terminal.columns >= kColumns) kinds.push_back(v);
  kinds.push_back(extra);
  return kinds;
}

// Long runs of told moves the same way (the text scrolled a line at a time, far down and back
// up, then by pages of moved bands of every height), each told to the engine as the screen
// changes tell it: the planner's rows move far from where they started, and every frame still
// shows right.
TEST(TerminalOutput, ToldMovesFarOneWayShowRight) {
  for (const Variant& v : kinds_the_screen_fits(variants().front())) {
    TerminalOutput engine(v.caps, v.how.utf8);
    engine.set_size(v.terminal.rows, v.terminal.columns);
    Emulator terminal(v.terminal);
    std::string out;
    engine.enter(out);
    terminal.feed(out);
    std::mt19937 random(11);
    int first = 1000;
    Screen s = big_file_view(first, first);
    auto send = [&](const Screen& next, const RowShift& band, const std::string& where) {
      out.clear();
      engine.frame(next.cells, next.cursor, out, delta_between(s.cells, next.cells, band));
      terminal.feed(out);
      s = next;
      Shows how = v.how;
      expect_shows(terminal, s.cells, s.cursor, where, how);
      if (::testing::Test::HasFailure())
        ADD_FAILURE() << where << " was sent as: " << printable(out);
    };
    for (int frame = 0; frame < 400 && !::testing::Test::HasFailure(); ++frame) {
      const std::string where = std::string(v.name) + " frame " + std::to_string(frame);
      if (frame < 300) {  // one line down 100 times, up 100, down 100
        const int step = frame / 100 == 1 ? -1 : 1;
        first += step;
        const Screen next = big_file_view(first, first);
        send(next, step > 0 ? RowShift{2, kRows - 2, 1} : RowShift{3, kRows - 1, -1}, where);
        continue;
      }
      // A band of any height moved by a few rows, the rows it leaves blank.
      const int top = static_cast<int>(random() % 12), shift = 1 + static_cast<int>(random() % 3);
      const int bottom =
          top + 1 + static_cast<int>(random() % static_cast<unsigned>(kRows - 1 - top - shift));
      const bool up = random() % 4 != 0;
      Screen next = s;
      const RowShift band =
          up ? RowShift{top, bottom, shift} : RowShift{top + shift, bottom + shift, -shift};
      for (int i = 0; i <= band.bottom - band.top; ++i) {
        const int r = up ? band.top + i : band.bottom - i;
        std::copy_n(&s.cells[static_cast<std::size_t>((r + band.shift) * kColumns)], kColumns,
                    &next.cells[static_cast<std::size_t>(r * kColumns)]);
      }
      const int fresh = up ? band.bottom + 1 : band.top - shift;
      for (int r = fresh; r < fresh + shift; ++r) next.text(r, 0, std::string(kColumns, ' '));
      if (!band.covers(0)) next.text(0, 3, std::to_string(frame));  // a band row shows its source
      send(next, band, where);
    }
  }
}

// A frame of a few rows planned in each row order with the memo the orders share comes out as
// planned from scratch, byte for byte and pen for pen: random small changes (gaps, colours,
// blank tails, a character typed into a row, a moved band now and then) from random pens, on
// terminals of every kind the screen fits (no save and restore, no colours, reverse only,
// wrapping at once, no line operations, ...). Without a memo the runs' cells are also taken
// four a word: the same bytes again.
TEST(TerminalWriter, OrdersWithTheFrameMemoAsWithout) {
  Variant no_save{"no sc and rc", xterm_caps(), {}};
  no_save.caps.sc = no_save.caps.rc = "";
  for (const Variant& v : kinds_the_screen_fits(no_save)) {
    TerminalStrings strings(v.caps, v.how.utf8);
    strings.set_size(v.terminal.rows, v.terminal.columns);
    FramePlanner planner(strings);
    FrameMemo memo(strings.plan_capacity());
    std::vector<char> with(strings.plan_capacity()), without(strings.plan_capacity());
    FramePlanner::Cells cells{};
    planner.take(cells, ~0u);
    planner.sent();
    std::mt19937 random(11);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int frame = 0; frame < 400; ++frame) {
      if (pick(4) == 0) {  // the text rows slide by one
        std::copy(cells.begin() + 3 * kColumns, cells.end(), cells.begin() + 2 * kColumns);
        std::fill(cells.end() - kColumns, cells.end(), console::Cell{});
      }
      for (int n = 1 + pick(3); n > 0; --n) {
        const int r = pick(kRows), from = pick(kColumns);
        console::Cell* row = &cells[static_cast<std::size_t>(r * kColumns)];
        if (pick(4) == 0) {  // a character typed into the row
          std::copy_backward(row + from, row + kColumns - 1, row + kColumns);
          row[from] = {static_cast<std::uint8_t>('a' + pick(26)), 7, 0};
          continue;
        }
        const int to = std::min(kColumns, from + pick(30));
        const auto fg = static_cast<std::uint8_t>(pick(3) ? 7 : pick(8));
        const auto bg = static_cast<std::uint8_t>(pick(3) ? 0 : pick(8));
        for (int c = from; c < to; ++c)
          row[c] = {static_cast<std::uint8_t>(pick(4) ? 'a' + pick(3) : ' '), fg, bg};
      }
      planner.take(cells, ~0u);
      Scroll scroll;
      if (planner.choose(0, scroll) || planner.dirty_rows() == 0) {
        planner.sent();
        continue;
      }
      if (scroll.active) planner.moved(scroll);
      const Pen pen{pick(kRows), pick(kColumns + 1), pick(9) - 1, pick(9) - 1, pick(3)};
      const int row = pick(kRows), column = pick(kColumns);
      memo.clear();
      for (Order order : {Order::in_order, Order::nearest, Order::saving}) {
        if (order == Order::saving && !(strings.sc.size && strings.rc.size)) continue;
        TerminalWriter a(strings, planner, with.data(), pen, &memo);
        TerminalWriter b(strings, planner, without.data(), pen);
        a.plan(scroll, row, column, order);
        b.plan(scroll, row, column, order);
        ASSERT_EQ(std::string(with.data(), a.end()), std::string(without.data(), b.end()))
            << v.name << " frame " << frame << " order " << static_cast<int>(order);
        ASSERT_EQ(a.pen(), b.pen()) << v.name << " frame " << frame;
      }
      planner.sent();
    }
  }
}

// The bytes of the cheapest way from pen to (row, column), searched plainly: an address, or from
// the pen, a carriage return or home (in that order, the first of equals kept) a vertical step
// (relative where shorter than absolute; up across the scroll region's top only absolute) and a
// horizontal one (absolute, relative where shorter, or the cells again where shorter still).
std::string cheapest_motion(const TerminalStrings& t, const std::uint16_t* want, const Pen& pen,
                            int row, int column) {
  auto bytes = [&t](Seq s) { return t.pool.substr(s.at, s.size); };
  auto repeat = [&bytes](Seq s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += bytes(s);
    return out;
  };
  auto vertical = [&](int from) -> std::pair<int, std::string> {
    if (from == row) return {0, ""};
    std::pair<int, std::string> best{TerminalStrings::size_of(t.vpa[row]), bytes(t.vpa[row])};
    if (row < from && from >= pen.region_top && row < pen.region_top) return best;
    const int n = std::abs(row - from);
    const TerminalStrings::Relative& r = row > from ? t.down[n] : t.up[n];
    if (r.cost < best.first)
      best = {r.cost, r.single ? repeat(row > from ? t.cud1 : t.cuu1, n)
                               : bytes(row > from ? t.cud[n] : t.cuu[n])};
    return best;
  };
  auto horizontal = [&](int from) -> std::pair<int, std::string> {
    if (from == column) return {0, ""};
    std::pair<int, std::string> best{TerminalStrings::size_of(t.hpa[column]), bytes(t.hpa[column])};
    const int n = std::abs(column - from);
    const TerminalStrings::Relative& r = column > from ? t.right[n] : t.left[n];
    if (r.cost < best.first)
      best = {r.cost, r.single ? repeat(column > from ? t.cuf1 : t.cub1, n)
                               : bytes(column > from ? t.cuf[n] : t.cub[n])};
    if (column > from) {
      std::string again;
      bool fits = true;
      for (int c = from; c < column; ++c) {
        const std::uint16_t cell = want[row * kColumns + c];
        const int style = style_of(cell);
        fits = fits &&
               (style & kBlank ? bg_of(style) == pen.bg
                               : pen.fg >= 0 && pen.bg >= 0 && style == (pen.fg | pen.bg << 3));
        const TerminalStrings::Glyph& g = t.glyph_table()[cell & 0xFF];
        again.append(g.bytes, g.size);
      }
      if (fits && static_cast<int>(again.size()) < best.first)
        best = {static_cast<int>(again.size()), again};
    }
    return best;
  };
  if (pen.row == row && pen.column == column) return "";
  std::pair<int, std::string> best{TerminalStrings::size_of(t.cup[row][column]),
                                   bytes(t.cup[row][column])};
  auto consider = [&](const std::string& lead, int from_row, int from_column) {
    const auto [v, v_bytes] = vertical(from_row);
    const auto [h, h_bytes] = horizontal(from_column);
    const int cost = static_cast<int>(lead.size()) + v + h;
    if (cost < best.first) best = {cost, lead + v_bytes + h_bytes};
  };
  if (pen.row >= 0 && pen.column >= 0 && pen.column < kColumns) consider("", pen.row, pen.column);
  if (pen.row >= 0 && t.cr.size) consider(bytes(t.cr), pen.row, 0);
  if (t.home.size) consider(bytes(t.home), 0, 0);
  return best.second;
}

// A frame with nothing to draw sends the cursor's motion alone: from random pens (rows, columns,
// colours, scroll regions, the cursor past the last column or not known) to random places over
// a screen of random cells and colours, on every kind of terminal the screen fits, the motion
// is the plain search's to the byte.
TEST(TerminalWriter, CursorMotionIsThePlainSearchs) {
  Variant no_cr{"no carriage return or home", xterm_caps(), {}};
  no_cr.caps.cr = no_cr.caps.home = "";
  for (const Variant& v : kinds_the_screen_fits(no_cr)) {
    TerminalStrings strings(v.caps, v.how.utf8);
    strings.set_size(v.terminal.rows, v.terminal.columns);
    FramePlanner planner(strings);
    std::vector<char> out(strings.plan_capacity());
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int screen = 0; screen < 20; ++screen) {
      FramePlanner::Cells cells{};
      for (console::Cell& cell : cells) {
        const bool plain = pick(3) != 0;
        cell = {static_cast<std::uint8_t>(pick(4) ? 'a' + pick(26) : (pick(2) ? ' ' : pick(256))),
                static_cast<std::uint8_t>(plain ? 7 : pick(8)),
                static_cast<std::uint8_t>(plain ? 0 : pick(8))};
      }
      planner.take(cells, ~0u);
      planner.sent();
      for (int i = 0; i < 500; ++i) {
        const int near = pick(kRows);
        const Pen pen{pick(8) ? near : pick(kRows + 1) - 1, pick(kColumns + 2) - 1, pick(9) - 1,
                      pick(9) - 1, pick(kRows + 1) - 1};
        const int row = pick(2) ? std::clamp(near + pick(5) - 2, 0, kRows - 1) : pick(kRows);
        const int column = pick(2) ? pick(12) : pick(kColumns);
        TerminalWriter w(strings, planner, out.data(), pen);
        w.plan(Scroll{}, row, column, Order::in_order);
        ASSERT_EQ(std::string(out.data(), w.end()),
                  cheapest_motion(strings, planner.want(), pen, row, column))
            << v.name << " pen " << pen.row << "," << pen.column << " fg " << pen.fg << " bg "
            << pen.bg << " region " << pen.region_top << " to " << row << "," << column;
      }
    }
  }
}

}  // namespace
}  // namespace terminal
