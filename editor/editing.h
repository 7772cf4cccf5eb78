// The commands that change the text: typing (insert/overwrite, padding, word wrap), delete,
// backspace, delete and insert lines, Enter, and the word-wrap/margins dialog.
#pragma once

#include "editor/editor.h"

namespace editor {

// Types last_key at the cursor. A key that would make the line, or the line a wrap starts,
// longer than 132 characters rings the bell and changes nothing; the result is false then.
bool type_char(Editor& ed);
void word_wrap(Editor& ed);
void split_line(Editor& ed);
void return_key(Editor& ed);
void delete_char(Editor& ed);
void backspace(Editor& ed);
void delete_line(Editor& ed);
void insert_empty_line(Editor& ed);
void margins_dialog(Editor& ed);

}  // namespace editor
