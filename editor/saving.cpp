#include "editor/saving.h"

#include <compare>
#include <cstdint>

#include "editor/prompts.h"
#include "editor/saved_file.h"
#include "support/directory.h"
#include "support/text_stream.h"

namespace editor {

namespace {

constexpr std::uint8_t kQuitKey = 17;
constexpr std::uint8_t kSaveKey = 19;
constexpr std::size_t kMaxSpecLength = 64;
constexpr std::uint8_t kBoxRow = 20;
constexpr std::uint8_t kBoxColumn = 2;

// Step 2: ^K Q. True when the program may end without saving.
bool may_quit_unsaved(Editor& ed) {
  if (!ed.modified) return true;
  return ask_yes_no(ed, "Abandon Changes ? ");
}

// One pass of the name dialog (step 4); true when save_spec names an acceptable file.
bool ask_file_name(Editor& ed) {
  support::String255 box_text = "Default Is ";
  box_text.append(ed.loaded_spec.view());
  message_box(ed, box_text.view(), kBoxRow, kBoxColumn);                        // 1.
  clear_message_line(ed);                                                       // 2.
  ed.save_answer = prompt_line(ed, "File ? ");                                  // 3.
  if (ed.save_answer <= std::string_view(" ")) ed.save_answer = ed.given_name;  // 4.
  bool too_long = ed.save_answer.length() > kMaxSpecLength;                     // 5.
  if (too_long)
    show_message(ed, "File Description Cannot Be Greater Than 64 Characters", kRejectedNamePauseMs,
                 true);
  ed.save_spec = ed.save_answer;  // 6.: cut to 64
  console::upcase_in_place(ed.save_spec);
  parse_file_spec(ed.save_spec.view(), support::get_dir(ed.runtime).view(), ed.spec_parts);
  bool rejected = !ed.spec_parts.error.empty();  // 7.
  if (rejected) show_message(ed, ed.spec_parts.error.view(), kRejectedNamePauseMs, true);
  ed.save_spec = compose_file_spec(ed.spec_parts);  // 8.
  return !too_long && !rejected;
}

// Steps 6 to 8: every line with 13 10 after it; at least the node after the end node is
// written. A failure anywhere (creating, writing, closing) is the I/O result at the end; the
// file system then keeps the old file as it was.
bool write_text(Editor& ed) {
  ed.text_file.assign(ed.save_spec.view());
  ed.text_file.rewrite();
  if (ed.runtime.io_result() != 0) return false;
  support::TextStream& file = ed.text_file.stream();
  for_each_saved_line(ed, [&file](const LineNode& n) { support::writeln(file, n.text); });
  ed.cur_node = ed.end_node;  // where the walk leaves it
  // With a write error pending, close only gives the handle back and nothing is committed.
  ed.text_file.close();
  return ed.runtime.io_result() == 0;
}

}  // namespace

void save_or_quit(Editor& ed) {
  clear_message_line(ed);                                       // 1.
  if (ed.last_key == kQuitKey && may_quit_unsaved(ed)) return;  // 2.
  if (ed.last_key == kSaveKey) ed.quit_requested = false;       // 3.
  while (!ask_file_name(ed)) {                                  // 4.
  }
  clear_message_line(ed);  // 5.
  support::writeln(ed.out(), "Saving ", ed.save_spec);
  if (!write_text(ed)) {  // 6. to 8.
    support::String255 message = "Error Writing ";
    message.append(ed.save_spec.view());
    show_message(ed, message.view(), kFailedSavePauseMs, true);
    ed.quit_requested = false;
    return;
  }
  ed.modified = false;
}

}  // namespace editor
