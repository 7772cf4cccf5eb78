// The program body and the edit loop: command dispatch with the four prefixes, and the
// cursor, page, scroll and file-end commands.
#pragma once

#include "editor/editor.h"
#include "support/char_set.h"

namespace editor {

inline constexpr support::CharSet kQuitKeys{17, 19, 24};

// Runs after console_startup: loads, sets up the screen, edits until the user quits, clears
// the screen and halts with exit code 0.
void program_body(Editor& ed);
// The whole program as the run time runs it: console_startup, then program_body, to whatever
// end it comes. The exit code (a key source that runs dry ends it by its own exception).
int run_program(Editor& ed);
// Acts on last_key (a code 0..31; 0 announces an extended key).
void dispatch_command(Editor& ed);

void page_down(Editor& ed);
void page_up(Editor& ed);
void scroll_down(Editor& ed);
void scroll_up(Editor& ed);
void cursor_left(Editor& ed);
void cursor_right(Editor& ed);
void line_start(Editor& ed);
void line_end(Editor& ed);
void toggle_insert(Editor& ed);
void top_of_file(Editor& ed);
void end_of_file(Editor& ed);

}  // namespace editor
