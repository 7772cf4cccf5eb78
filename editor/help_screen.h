// The help screen: a framed summary of the commands over rows 2 to 24.
#pragma once

#include <array>
#include <string_view>

#include "editor/editor.h"

namespace editor {

// Draws the help screen, waits for one key (draining a two-byte key and typed-ahead keys).
void show_help(Editor& ed);

}  // namespace editor
