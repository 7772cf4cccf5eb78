#include "editor/editing.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "editor/line_ring.h"
#include "editor/prompts.h"
#include "editor/screen_view.h"

namespace editor {

namespace {

constexpr std::int16_t kMaxLeftMargin = 81;  // an indent of 80 blanks is the most it can hold
constexpr int kMinMarginGap = 24;            // right_margin must exceed left_margin + 24

void redraw_cursor_row(Editor& ed) {
  draw_text_row(ed, static_cast<std::uint8_t>(ed.cur_line - ed.top_line + 3));
}

// The column a new line's text starts at: left_margin, taken as 1 when it is below 1 (the
// indent is empty then), so that the cursor lands just after a carried word.
std::int16_t margin_column(const Editor& ed) {
  return ed.left_margin < 1 ? std::int16_t{1} : ed.left_margin;
}

// split_line's steps with the new line made first: when the indent and the rest would not fit
// in one line, when the text has all the lines it may have, or when the heap has no node for
// it, nothing at all has changed and the result is false.
bool split_at_cursor(Editor& ed) {
  auto& text = ed.cur_node->text;
  std::string_view rest = text.piece(static_cast<std::size_t>(ed.cur_col), kMaxLineLength);  // 1.
  if (ed.indent.length() + rest.size() > static_cast<std::size_t>(kMaxLineLength)) return false;
  support::String255 new_text = ed.indent;
  new_text.append(rest);
  if (!insert_line_after(ed, new_text.view())) return false;                     // 3.
  if (ed.cur_col >= 1) text.truncate(static_cast<std::size_t>(ed.cur_col - 1));  // 2.
  ++ed.cur_line;                                                                 // 4.
  ed.cur_col = margin_column(ed);
  redraw_text_rows(ed);  // 5.
  return true;
}

// A line one character longer than a line may be: typing works on one, so that a key that
// would push a character off can be seen and refused before anything changes.
using TypedLine = support::BoundedString<kMaxLineLength + 1>;

// The first column of the word a wrap carries when the character before typed_end was just
// typed (word_wrap's steps 1 and 2): after the blank found going left, or 2 when there is none.
std::int16_t wrap_start(const TypedLine& line, std::int16_t typed_end) {
  std::int16_t col = typed_end;
  do {
    --col;
  } while (!(col <= 1 || line.at(static_cast<std::size_t>(col)) == ' '));
  return static_cast<std::int16_t>(col + 1);
}

// Whether the indent and the word a wrap carries fit in one line.
bool wrap_fits(const Editor& ed, const TypedLine& line, std::int16_t typed_end) {
  const std::size_t from = static_cast<std::size_t>(wrap_start(line, typed_end));
  const std::size_t carried = line.length() >= from ? line.length() - from + 1 : 0;
  return ed.indent.length() + carried <= static_cast<std::size_t>(kMaxLineLength);
}

// One margin answer: the whole number typed at the prompt, or nothing when the answer is not
// a whole number or does not fit a margin. A failed number leaves its I/O error pending and
// the rest of the line unread; both are cleared so that the question can be asked again.
std::optional<std::int16_t> ask_margin(Editor& ed, std::string_view question) {
  clear_message_line(ed);
  support::write(ed.out(), question);
  long value = support::readln_int(ed.in());
  bool is_number = ed.runtime.io_result() == 0;
  support::TextStream& in = ed.in();
  if (in.buffer_position < in.buffer_end) {  // what the failed read left of the line
    support::String255 rest;
    support::readln(in, rest);
  }
  if (!is_number || value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// Left margin: asked again until a whole number of at most 81 is given.
std::int16_t ask_left_margin(Editor& ed) {
  for (;;) {
    std::optional<std::int16_t> m = ask_margin(ed, "Left margin: ");
    if (m && *m <= kMaxLeftMargin) return *m;
  }
}

// Right margin: asked again until a whole number above left_margin + 24 is given.
std::int16_t ask_right_margin(Editor& ed) {
  for (;;) {
    std::optional<std::int16_t> m = ask_margin(ed, "Right margin: ");
    if (m && *m > ed.left_margin + kMinMarginGap) return *m;
  }
}

}  // namespace

bool type_char(Editor& ed) {
  TypedLine line = ed.cur_node->text;
  std::int16_t len = ed.cur_len;
  char c = static_cast<char>(ed.last_key);
  while (len + 1 < ed.cur_col) {  // 1.
    line.append(' ');
    ++len;
  }
  if (len + 1 == ed.cur_col)  // 2.
    line.append(c);
  else if (ed.insert_mode)
    line.insert(std::string_view(&c, 1), static_cast<std::size_t>(ed.cur_col));
  else
    line.set_at(static_cast<std::size_t>(ed.cur_col), c);
  // A character pushed off the end, or a wrap that cannot carry its word whole: refused.
  const std::int16_t typed_end = static_cast<std::int16_t>(ed.cur_col + 1);
  const bool wraps = ed.wrap_on && typed_end > ed.right_margin + 2;
  if (line.length() > static_cast<std::size_t>(kMaxLineLength) ||
      (wraps && !wrap_fits(ed, line, typed_end))) {
    beep(ed);
    return false;
  }
  ed.cur_node->text = line;
  ed.cur_len = len;
  ed.cur_col = typed_end;    // 3.
  redraw_cursor_row(ed);     // 4.
  if (wraps) word_wrap(ed);  // 5.
  return true;
}

void word_wrap(Editor& ed) {
  const std::int16_t typed_end = ed.cur_col;
  const auto& text = ed.cur_node->text;
  int count = 0;
  do {  // 1.
    --ed.cur_col;
    ++count;
  } while (!(ed.cur_col <= 1 || text.at(static_cast<std::size_t>(ed.cur_col)) == ' '));
  ++ed.cur_col;                // 2.
  ++ed.cur_len;                // 3.
  if (!split_at_cursor(ed)) {  // 4.: no room for a new line; the typed character stays
    ed.cur_col = typed_end;
    --ed.cur_len;
    beep(ed);
    return;
  }
  ed.cur_col = static_cast<std::int16_t>(margin_column(ed) + count - 1);  // 5.
}

void split_line(Editor& ed) {
  if (!split_at_cursor(ed)) beep(ed);
}

void return_key(Editor& ed) {
  if (ed.insert_mode) {
    if (split_at_cursor(ed))
      ed.modified = true;
    else
      beep(ed);
    return;
  }
  ++ed.cur_line;
  ed.cur_node = ed.cur_node->next;
}

void delete_char(Editor& ed) {
  ed.line_backup = ed.cur_node->text;                                // 1.
  ed.cur_node->text.erase(static_cast<std::size_t>(ed.cur_col), 1);  // 2.
  redraw_cursor_row(ed);                                             // 3.
  if (ed.cur_node->text != ed.line_backup) ed.modified = true;       // 4.
}

void backspace(Editor& ed) {
  ed.line_backup = ed.cur_node->text;         // 1.
  if (ed.cur_col == 1 && ed.cur_line != 1) {  // 2.
    // A joined line longer than a line may be is refused: nothing changes.
    if (ed.cur_node->prev->text.length() + ed.cur_node->text.length() >
        static_cast<std::size_t>(kMaxLineLength)) {
      beep(ed);
      return;
    }
    join_to_previous(ed, true);
    redraw_text_rows(ed);
    ed.modified = true;
    return;
  }
  --ed.cur_col;  // 3.
  if (ed.cur_col >= 1) ed.cur_node->text.erase(static_cast<std::size_t>(ed.cur_col), 1);
  update_view(ed);
  redraw_cursor_row(ed);
  if (ed.cur_node->text != ed.line_backup) ed.modified = true;
}

void delete_line(Editor& ed) {
  ed.modified = true;                                  // 1.
  ed.cur_node->text.clear();                           // 2.
  if (ed.line_count > 1) join_to_previous(ed, false);  // 3.
  redraw_text_rows(ed);                                // 4.
}

void insert_empty_line(Editor& ed) {
  ed.cur_node = ed.cur_node->prev;   // 1.
  if (!insert_line_after(ed, "")) {  // 2.: no room; the cursor goes back where it was
    ed.cur_node = ed.cur_node->next;
    beep(ed);
    return;
  }
  redraw_text_rows(ed);  // 3.
  ed.modified = true;    // 4.
}

void margins_dialog(Editor& ed) {
  clear_message_line(ed);  // 1.
  ed.wrap_on = ask_yes_no(ed, "wordwrap? ");
  if (ed.wrap_on) {  // 2.
    ed.left_margin = ask_left_margin(ed);
    ed.indent.clear();
    while (static_cast<int>(ed.indent.length()) < ed.left_margin - 1) ed.indent.append(' ');
    draw_ruler(ed);
    ed.right_margin = ask_right_margin(ed);
  } else {  // 3.
    ed.left_margin = 1;
    ed.indent.clear();
  }
  ed.console.terminal.clear_window();  // 4.
  draw_status_line(ed);
  redraw_text_rows(ed);
}

}  // namespace editor
