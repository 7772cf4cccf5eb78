// The screen view: status line (row 1), ruler (row 2) and 23 text rows (3 to 25), and the
// per-loop update that keeps the view on the cursor.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/editor.h"

namespace editor {

// Writes text at the screen position and flushes. On row 25 a text that would reach column
// 80 is cut to 80 - column characters (so column 80 of row 25 is never written).
void write_at(Editor& ed, std::string_view text, std::uint8_t row, std::uint8_t column);
void draw_status_line(Editor& ed);                 // row 1, then the ruler
void draw_ruler(Editor& ed);                       // row 2 with the margin letters while wrap is on
void draw_text_row(Editor& ed, std::uint8_t row);  // the line in cur_node on that row
// Rows 3..25 from top_line; then cur_node := the node of line cur_line.
void redraw_text_rows(Editor& ed);
// The per-loop update: cursor back in the text, scroll sideways by tens and vertically by the
// least, redraw when moved, line/column/modified fields, terminal cursor.
void update_view(Editor& ed);

}  // namespace editor
