// The line ring: lines 1..N and the end node linked by next and prev in a closed ring.
// Invariants (after every per-loop update): X.next.prev == X and X.prev.next == X; the end
// node's text is empty; line 1 is end_node.next and the last line end_node.prev.
#pragma once

#include <string_view>

#include "editor/editor.h"

namespace editor {

// A fresh node with an empty text from the heap, or nullptr when the heap has no room.
LineNode* new_node(Editor& ed);
void free_node(Editor& ed, LineNode* node);
// Gives every node of the text back to the heap: the closed ring from the end node, a chain
// that loading had not closed yet, or a chain without an end node. The program itself never
// does this (its memory goes with it); a host or a test that lives on after the program does.
// Leaves end_node, first_node and cur_node null.
void free_text(Editor& ed);

// A new line holding the first 132 characters of text after cur_node; line_count + 1.
// cur_node, cur_line and cur_col do not change. When the text already has kMaxLineCount lines
// or no node can be had, nothing changes and the result is false (the caller rings the bell).
bool insert_line_after(Editor& ed, std::string_view text);
// Appends the cursor line to the line before it (cut to 132), unlinks and frees the cursor
// node; line_count - 1. With adjust_cursor the cursor goes to the join point on the line
// above. cur_node names the freed node afterwards: the caller redraws at once.
void join_to_previous(Editor& ed, bool adjust_cursor);
// Cursor one line down / up, if there is one.
void line_down(Editor& ed);
void line_up(Editor& ed);

}  // namespace editor
