// The message line (row 1) and the small dialogs built on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/editor.h"
#include "support/char_set.h"

namespace editor {

inline constexpr support::CharSet kAnswerKeys{'N', 'Y', 'n', 'y'};

void clear_message_line(Editor& ed);  // row 1 blanked, cursor at its column 1
// A double-line frame of three rows around text, from (row, column) to column + n + 3.
void message_box(Editor& ed, std::string_view text, std::uint8_t row, std::uint8_t column);
// Writes the prompt where the cursor stands and reads one line with the line editor.
support::String255 prompt_line(Editor& ed, std::string_view prompt);
// Writes the question and "(Y/N)", waits for N, Y, n or y (last_key := that byte).
bool ask_yes_no(Editor& ed, std::string_view question);
void beep(Editor& ed);  // the bell, through console_output

// Pauses after a message shown during editing, in milliseconds.
inline constexpr std::uint16_t kRejectedNamePauseMs = 1000;
inline constexpr std::uint16_t kFailedSavePauseMs = 2000;
// A message during editing: the bell when ring_bell, row 1 cleared, the text and a line end,
// then a pause of pause milliseconds so the user can read it before the next redraw.
void show_message(Editor& ed, std::string_view text, std::uint16_t pause, bool ring_bell);

}  // namespace editor
