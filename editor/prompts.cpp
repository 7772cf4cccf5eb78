#include "editor/prompts.h"

#include <string>

#include "support/text_stream.h"

namespace editor {
namespace {

// Box characters of the console's character set.
constexpr char kTopLeft = static_cast<char>(201);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kBottomRight = static_cast<char>(188);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kVertical = static_cast<char>(186);

constexpr std::string_view kYesNo = "(Y/N)";
constexpr char kBell = 7;

// One row of the frame: left, n + 2 horizontals, right, then a line end.
void frame_row(Editor& ed, char left, char right, std::size_t n) {
  support::writeln(ed.out(), left, std::string(n + 2, kHorizontal), right);
}

}  // namespace

void clear_message_line(Editor& ed) {
  ed.console.terminal.move_cursor(1, 1);
  ed.console.terminal.clear_to_eol();
}

void message_box(Editor& ed, std::string_view text, std::uint8_t row, std::uint8_t column) {
  ed.console.terminal.move_cursor(column, row);
  frame_row(ed, kTopLeft, kTopRight, text.size());
  ed.console.terminal.move_cursor(column, static_cast<std::uint8_t>(row + 1));
  support::writeln(ed.out(), kVertical, ' ', text, ' ', kVertical);
  ed.console.terminal.move_cursor(column, static_cast<std::uint8_t>(row + 2));
  frame_row(ed, kBottomLeft, kBottomRight, text.size());
}

support::String255 prompt_line(Editor& ed, std::string_view prompt) {
  support::write(ed.out(), prompt);
  support::String255 line;
  support::readln(ed.in(), line);
  return line;
}

bool ask_yes_no(Editor& ed, std::string_view question) {
  support::write(ed.out(), question, kYesNo);
  // Every byte is tested by itself, so the 0 that announces an extended key is dropped and
  // its second byte may answer.
  do {
    ed.last_key = ed.console.keyboard.read_key();
  } while (!kAnswerKeys.contains(ed.last_key));
  return ed.last_key == 'Y' || ed.last_key == 'y';
}

void beep(Editor& ed) {
  support::write(ed.out(), kBell);
}

void show_message(Editor& ed, std::string_view text, std::uint16_t pause, bool ring_bell) {
  if (ring_bell) beep(ed);
  clear_message_line(ed);
  support::writeln(ed.out(), text);
  ed.console.lifecycle.pause_ms(pause);
}

}  // namespace editor
