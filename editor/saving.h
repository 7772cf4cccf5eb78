// Saving and quitting: ^K Q, ^K S (^K W) and ^K X.
#pragma once

#include "editor/editor.h"

namespace editor {

// Called when quit_requested is set and last_key is 17, 19 or 24. On return quit_requested
// still set means the program ends; cleared means editing goes on.
void save_or_quit(Editor& ed);

}  // namespace editor
