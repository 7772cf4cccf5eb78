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
void beep(Editor& ed);

}  // namespace editor
