#include "editor/screen_view.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "support/text_stream.h"

namespace editor {
namespace {

constexpr std::uint8_t kStatusRow = 1;
constexpr std::uint8_t kRulerRow = 2;
constexpr std::uint8_t kFirstTextRow = 3;
constexpr std::uint8_t kLastTextRow = 25;
constexpr int kRowWidth = 80;

// The status line's fixed fields: text and the position it is inserted at.
constexpr std::string_view kLineColumnLabels = " L:      C:";
constexpr std::string_view kHelpField = "HELP: HelpKey";
constexpr std::size_t kLabelsAt = 1, kModeAt = 17, kWrapAt = 22, kFileAt = 28, kHelpAt = 42;
// The fields update_view writes every turn: (row 1) column and width.
constexpr std::uint8_t kLineNumberColumn = 4, kLineNumberWidth = 4;
constexpr std::uint8_t kColumnNumberColumn = 12, kColumnNumberWidth = 3;
constexpr std::uint8_t kModifiedColumn = 76;

// value right-aligned in width (at most 4) characters, in a string of capacity 4 (a wider
// number keeps its first four digits). Formatted in place: bench/pty_instructions.py type
// 100 500: 13,832 instructions a key through a std::string, 13,750 so.
support::BoundedString<4> right_aligned(int value, std::size_t width) {
  char text[16];
  char* const digits = text + 4;  // room before them for the blanks
  const auto length =
      static_cast<std::size_t>(std::to_chars(digits, text + sizeof text, value).ptr - digits);
  const std::size_t blanks = length < width ? width - length : 0;
  std::fill(digits - blanks, digits, ' ');
  return support::BoundedString<4>(std::string_view(digits - blanks, blanks + length));
}

// The current file as the status line shows it: drive:name.extension.
support::String255 file_field(const FileSpec& parts) {
  support::String255 field = parts.drive;
  field.append(":");
  field.append(parts.name.view());
  field.append(".");
  field.append(parts.extension.view());
  return field;
}

// Draws a margin letter on the ruler when that line column is on screen.
void draw_margin_letter(Editor& ed, int margin, char letter) {
  int column = margin - ed.left_col + 1;
  if (margin >= ed.left_col && column <= kRowWidth) {
    ed.console.terminal.move_cursor(static_cast<std::uint8_t>(column), kRulerRow);
    support::write(ed.out(), letter);
  }
}

// Sets the console writer to draw every byte as its glyph for as long as it lives.
class ControlsAsGlyphs {
 public:
  explicit ControlsAsGlyphs(console::ConsoleDriver& driver) : driver_(driver) {
    driver_.controls_as_glyphs = true;
  }
  ~ControlsAsGlyphs() { driver_.controls_as_glyphs = false; }
  ControlsAsGlyphs(const ControlsAsGlyphs&) = delete;
  ControlsAsGlyphs& operator=(const ControlsAsGlyphs&) = delete;

 private:
  console::ConsoleDriver& driver_;
};

}  // namespace

void write_at(Editor& ed, std::string_view text, std::uint8_t row, std::uint8_t column) {
  ed.console.terminal.move_cursor(column, row);
  // Row 25 stops short of column 80, so the last cell of the screen is never written.
  if (row > 24 && column + text.size() > kRowWidth)
    text = text.substr(0, column < kRowWidth ? kRowWidth - column : 0);
  support::write(ed.out(), text);
}

void draw_status_line(Editor& ed) {
  ed.row_buffer = ed.blank_row;
  ed.row_buffer.insert(kLineColumnLabels, kLabelsAt);
  ed.row_buffer.insert(ed.insert_mode ? "INS" : "OVR", kModeAt);
  ed.row_buffer.insert(ed.wrap_on ? "WRAP" : "    ", kWrapAt);
  ed.row_buffer.insert(file_field(ed.spec_parts).view(), kFileAt);
  ed.row_buffer.insert(kHelpField, kHelpAt);
  write_at(ed, ed.row_buffer.view(), kStatusRow, 1);
  draw_ruler(ed);
}

void draw_ruler(Editor& ed) {
  ed.row_buffer = ed.blank_row;
  // A '-' in columns 1 to 79, a '+' at every fifth and the tens digit of the line column at
  // every tenth: three plain passes (bench/pty_instructions.py down 50 250: 62,261 instructions
  // a key with a division test for every column, 61,054 so).
  const int last = std::min(79, static_cast<int>(ed.row_buffer.length()));
  for (int i = 1; i <= last; ++i) ed.row_buffer.set_at(i, '-');
  for (int i = 5; i <= last; i += 10) ed.row_buffer.set_at(i, '+');
  for (int i = 10; i <= last; i += 10)
    ed.row_buffer.set_at(i, static_cast<char>('0' + (i + ed.left_col) / 10 % 10));
  write_at(ed, ed.row_buffer.view(), kRulerRow, 1);
  if (ed.wrap_on) {
    draw_margin_letter(ed, ed.left_margin, 'L');
    draw_margin_letter(ed, ed.right_margin, 'R');
  }
}

void draw_text_row(Editor& ed, std::uint8_t row) {
  // The piece over the start of the blank row (80 blanks): what inserting it at column 1 and
  // keeping 80 bytes leaves, without moving the blanks first (bench/pty_instructions.py down
  // 50 250: 58,932 instructions a key inserted, 58,610 so).
  ed.row_buffer = ed.blank_row;
  std::string_view piece = ed.cur_node->text.piece(ed.left_col, kRowWidth);
  if (ed.row_buffer.length() == kRowWidth)
    std::copy(piece.begin(), piece.end(), &ed.row_buffer[0]);
  else
    ed.row_buffer.insert(piece, 1);
  if (ed.row_buffer.length() == kRowWidth) {
    if (piece.size() == kRowWidth)
      ed.row_buffer.set_at(kRowWidth, '+');
    else if (row <= ed.line_count - ed.top_line + 3)
      ed.row_buffer.set_at(kRowWidth, '<');
  }
  // Any byte of a line, a bell, backspace or line feed too, is shown as its glyph in its own
  // cell; sent to the ROM it would ring, move the cursor or scroll instead.
  ControlsAsGlyphs as_glyphs(ed.console.driver);
  write_at(ed, ed.row_buffer.view(), row, 1);
}

void redraw_text_rows(Editor& ed) {
  // 1. The node of line top_line: from the last redraw's top when the ring has not changed
  //    since and that is nearer, else from the first line.
  LineNode* top = ed.end_node->next;
  const bool known = ed.drawn_top_node != nullptr && ed.drawn_at_change == ed.ring_changes &&
                     std::abs(ed.top_line - ed.drawn_top_line) < ed.top_line - 1;
  if (known) {
    top = ed.drawn_top_node;
    for (int i = ed.drawn_top_line; i < ed.top_line; ++i) top = top->next;
    for (int i = ed.top_line; i < ed.drawn_top_line; ++i) top = top->prev;
  } else {
    for (int i = 1; i < ed.top_line; ++i) top = top->next;
  }
  ed.drawn_top_node = top;
  ed.drawn_top_line = ed.top_line;
  ed.drawn_at_change = ed.ring_changes;
  // 2. Rows below the last line are drawn from the end node's empty text.
  ed.cur_node = top;
  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
    draw_text_row(ed, static_cast<std::uint8_t>(row));
    if (ed.cur_node != ed.end_node) ed.cur_node = ed.cur_node->next;
  }
  // 3. The node of line cur_line, counted from top_line (one before it after a backspace
  // on row 3 has joined the cursor line onto the line above).
  ed.cur_node = top;
  for (int i = ed.top_line; i < ed.cur_line; ++i) ed.cur_node = ed.cur_node->next;
  for (int i = ed.cur_line; i < ed.top_line; ++i) ed.cur_node = ed.cur_node->prev;
}

void update_view(Editor& ed) {
  // 1. to 3. The cursor back into the text.
  if (ed.cur_line < 1) {
    ed.cur_line = 1;
    ed.cur_node = ed.end_node->next;
  }
  if (ed.cur_line > ed.line_count) {
    ed.cur_line = ed.line_count;
    ed.cur_node = ed.end_node->prev;
  }
  if (ed.cur_col < 1) ed.cur_col = 1;
  if (ed.cur_col > kMaxLineLength) ed.cur_col = kMaxLineLength;
  // 4.
  ed.cur_len = static_cast<std::int16_t>(ed.cur_node->text.length());
  // 5. Sideways in steps of ten columns (the division truncates toward zero).
  bool moved = false;
  if (ed.cur_col > ed.left_col + 77) {
    ed.left_col = static_cast<std::int16_t>(ed.cur_col / 10 * 10 - 59);
    moved = true;
  }
  if (ed.cur_col < ed.left_col) {
    ed.left_col = static_cast<std::int16_t>((ed.cur_col - 10) / 10 * 10 + 1);
    moved = true;
  }
  // 6. Up or down by the least.
  if (ed.cur_line < ed.top_line) {
    ed.top_line = ed.cur_line;
    moved = true;
  }
  if (ed.cur_line > ed.top_line + 22) {
    ed.top_line = static_cast<std::int16_t>(ed.cur_line - 22);
    moved = true;
  }
  // 7.
  if (moved) {
    draw_ruler(ed);
    redraw_text_rows(ed);
  }
  // 8.
  write_at(ed, right_aligned(ed.cur_line, kLineNumberWidth).view(), kStatusRow, kLineNumberColumn);
  write_at(ed, right_aligned(ed.cur_col, kColumnNumberWidth).view(), kStatusRow,
           kColumnNumberColumn);
  write_at(ed, ed.modified ? " * " : "   ", kStatusRow, kModifiedColumn);
  // 9.
  ed.console.terminal.move_cursor(static_cast<std::uint8_t>(ed.cur_col - ed.left_col + 1),
                                  static_cast<std::uint8_t>(ed.cur_line - ed.top_line + 3));
}

}  // namespace editor
