// The editor's state: the line ring's references, the cursor and view, the modes and margins,
// the file names and the scratch strings. One object, held by every editor operation.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "editor/file_names.h"
#include "support/bounded_string.h"
#include "support/runtime.h"
#include "support/text_file.h"

namespace editor {

// One line of the text: a heap block of 141 bytes on the target (two 4-byte links and a
// 133-byte string), charged as such to the run time's heap.
struct LineNode {
  LineNode* next = nullptr;
  LineNode* prev = nullptr;
  support::BoundedString<132> text;
};
inline constexpr std::uint16_t kLineNodeCost = 141;
inline constexpr int kMaxLineLength = 132;
// The most lines a text may have: what a load accepts, so that every saved text loads again.
inline constexpr std::int16_t kMaxLineCount = 2730;

struct Editor {
  Editor(console::Console& console_, support::Runtime& runtime_)
      : console(console_), runtime(runtime_), text_file(runtime_) {}
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  console::Console& console;
  support::Runtime& runtime;

  // The ring.
  LineNode* end_node = nullptr;
  LineNode* first_node = nullptr;
  LineNode* cur_node = nullptr;

  // Where the text rows were last drawn from: the node of line drawn_top_line, good while
  // ring_changes is still drawn_at_change. Every node made or freed, and the ring's closing,
  // count as a change. A redraw finds its top line from there in a few steps instead of
  // walking from the first line.
  std::uint32_t ring_changes = 0;
  std::uint32_t drawn_at_change = 0;
  LineNode* drawn_top_node = nullptr;
  std::int16_t drawn_top_line = 0;

  // Cursor, view and flags (16-bit signed integers).
  std::int16_t cur_line = 1;
  std::int16_t cur_col = 1;
  std::int16_t cur_len = 0;
  std::int16_t line_count = 0;
  std::int16_t top_line = 1;
  std::int16_t left_col = 1;
  bool modified = false;
  bool quit_requested = false;
  std::uint8_t last_key = 0;
  bool insert_mode = true;
  bool wrap_on = false;
  std::int16_t left_margin = 1;
  std::int16_t right_margin = 76;
  support::BoundedString<80> indent;
  support::BoundedString<80> blank_row;
  support::BoundedString<80> row_buffer;
  support::BoundedString<132> line_backup;

  // Files.
  support::String255 given_name;
  Spec64 loaded_spec;
  FileSpec spec_parts;
  support::TextFile text_file;
  bool file_loaded = false;
  std::int16_t line_capacity = 0;
  support::String255 save_answer;
  Spec64 save_spec;

  // Shortcuts to the console.
  support::TextStream& out() { return runtime.console_output(); }
  support::TextStream& in() { return runtime.console_input(); }
};

}  // namespace editor
