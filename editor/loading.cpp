#include "editor/loading.h"

#include <algorithm>
#include <cstdint>

#include "editor/line_ring.h"
#include "editor/prompts.h"
#include "support/directory.h"
#include "support/text_stream.h"

namespace editor {

namespace {

constexpr std::size_t kMaxSpecLength = 64;
constexpr std::uint32_t kBytesPerLine = 140;  // free memory counted per line at load time

// Ends the program (exit code 0) with the message where the cursor stands.
[[noreturn]] void refuse(Editor& ed, std::string_view message) {
  support::writeln(ed.out(), message);
  ed.runtime.halt_program(0);
}

// A failure after the name was accepted: the message, the bell, and no text to edit.
void report_failure(Editor& ed, std::string_view message, std::string_view after_name = "") {
  support::writeln(ed.out(), message, ed.given_name, after_name);
  beep(ed);
}

void not_enough_memory(Editor& ed) {
  report_failure(ed, "Not Enough Memory To Load The File ");
}

// Step 1: the first argument, or the answer to "File ? ". False when the answer is empty.
bool take_name(Editor& ed) {
  if (ed.runtime.param_count() >= 1) {
    ed.given_name = ed.runtime.param_str(1);
    return true;
  }
  ed.given_name = prompt_line(ed, "File ? ");
  return !ed.given_name.empty();
}

// Steps 2 to 4: the length, the check, and the completed loaded_spec.
void check_name(Editor& ed) {
  if (ed.given_name.length() > kMaxSpecLength)
    refuse(ed, "File Description Cannot Be Greater Than 64 Characters");
  ed.loaded_spec = ed.given_name;
  console::upcase_in_place(ed.loaded_spec);
  parse_file_spec(ed.loaded_spec.view(), support::get_dir(ed.runtime).view(), ed.spec_parts);
  if (!ed.spec_parts.error.empty()) refuse(ed, ed.spec_parts.error.view());
  ed.loaded_spec = compose_file_spec(ed.spec_parts);
}

// Step 6: the file cannot be opened. On yes the text is one empty line, and no file is made
// until it is saved.
void offer_new_file(Editor& ed) {
  support::String255 question = "Can't find ";
  question.append(ed.loaded_spec.view());
  question.append("\r\nIs this a new file ? ");
  if (!ask_yes_no(ed, question.view())) return;
  LineNode* second = new_node(ed);
  if (second == nullptr) {
    not_enough_memory(ed);
    return;
  }
  ed.first_node->next = second;
  second->prev = ed.first_node;
  ed.end_node = second;
  ed.cur_node = second;
  ed.line_count = 1;
  ed.file_loaded = true;
}

// Step 8, one line: stored in the last node, which is followed by a fresh empty one. False
// when the load has failed.
bool append_line(Editor& ed, const support::String255& line) {
  if (line.length() > static_cast<std::size_t>(kMaxLineLength)) {
    support::writeln(ed.out(), "The File ", ed.given_name, " Contains Lines >",
                     support::Int{kMaxLineLength}, " Characters Wide");
    beep(ed);
    return false;
  }
  ed.cur_node->text = line;
  LineNode* next = new_node(ed);
  if (next == nullptr) {
    not_enough_memory(ed);
    return false;
  }
  next->prev = ed.cur_node;
  ed.cur_node->next = next;
  ed.cur_node = next;
  ++ed.line_count;
  if (ed.line_count > ed.line_capacity) {
    not_enough_memory(ed);
    return false;
  }
  return true;
}

// Steps 7 to 9: the lines of the open file into the chain from first_node on. A read error
// is reported like the other failures, so a partial text is never edited.
void read_lines(Editor& ed) {
  std::uint32_t by_memory = ed.runtime.heap().free_bytes() / kBytesPerLine;  // 7.
  ed.line_capacity = static_cast<std::int16_t>(std::min<std::uint32_t>(by_memory, kMaxLineCount));
  ed.line_count = 0;
  ed.cur_node = ed.first_node;
  bool failed = false;
  support::TextStream& file = ed.text_file.stream();
  while (!failed && !ed.text_file.eof()) {  // 8.
    // A line too long for the buffer is refused below whatever follows: read no further.
    support::String255 line;
    support::readln_bounded(file, line);
    if (ed.runtime.io_result() != 0) {
      report_failure(ed, "Error Reading ");
      failed = true;
    } else {
      failed = !append_line(ed, line);
    }
  }
  // eof() ends the loop also when refilling the buffer failed.
  if (!failed && ed.runtime.io_result() != 0) {
    report_failure(ed, "Error Reading ");
    failed = true;
  }
  // The data end at a Ctrl-Z, but a save would cut off what follows it: such a file is not
  // edited at all. A Ctrl-Z as the very last byte is the old end-of-file mark and costs nothing.
  if (!failed) {
    const bool cut = support::data_after_ctrl_z(file);
    const bool read_error = ed.runtime.io_result() != 0;
    if (read_error)
      report_failure(ed, "Error Reading ");
    else if (cut)
      report_failure(ed, "The File ", " Contains Data After A Ctrl-Z");
    failed = read_error || cut;
  }
  ed.end_node = ed.cur_node;  // 9.
  ed.file_loaded = !failed;
  ed.text_file.close();
  (void)ed.runtime.io_result();  // every line is in: a failed close of a read loses nothing
}

}  // namespace

void load_file(Editor& ed) {
  if (!take_name(ed)) return;    // 1.
  check_name(ed);                // 2. to 4.
  ed.first_node = new_node(ed);  // 5.
  if (ed.first_node == nullptr) {
    not_enough_memory(ed);
    return;
  }
  ed.end_node = ed.first_node;
  ed.cur_node = ed.first_node;
  ed.text_file.assign(ed.loaded_spec.view());  // 6.
  ed.text_file.reset();
  if (ed.runtime.io_result() != 0) {
    offer_new_file(ed);
    return;
  }
  read_lines(ed);  // 7. to 9.
}

}  // namespace editor
