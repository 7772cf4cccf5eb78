// Loading the file to edit at start-up: the name from the command line or a prompt, the
// checks, and the file read into the line ring (or a new empty text after a question).
#pragma once

#include "editor/editor.h"

namespace editor {

// Sets given_name, loaded_spec, spec_parts, first_node, end_node, line_count and file_loaded
// (true only when there is a text to edit), or ends the program with exit code 0.
void load_file(Editor& ed);

}  // namespace editor
