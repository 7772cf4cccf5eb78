#include "editor/main_loop.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/editing.h"
#include "editor/help_screen.h"
#include "editor/line_ring.h"
#include "editor/loading.h"
#include "editor/prompts.h"
#include "editor/saving.h"
#include "editor/screen_view.h"

namespace editor {

namespace {

using Command = void (*)(Editor&);
using support::CharSet;

constexpr int kPageLines = 22;  // one less than the 23 text rows: a line of the old page stays

// --- the commands that the tables name and that live nowhere else

void help_key(Editor& ed) {
  show_help(ed);
  draw_ruler(ed);
  redraw_text_rows(ed);
}

// The three ^K requests are one and the same: save_or_quit, called in the same turn, tells
// them apart by the common code left in last_key.
void request_file_command(Editor& ed) {
  ed.quit_requested = true;
}
constexpr Command request_quit = request_file_command;
constexpr Command request_save = request_file_command;
constexpr Command request_save_and_quit = request_file_command;

void k_prefix(Editor& ed);
void q_prefix(Editor& ed);
void p_prefix(Editor& ed);
void esc_prefix(Editor& ed);

// The command table: control codes, and extended codes matched by their value alone.
struct CommandEntry {
  CharSet codes;
  Command command;
};

// clang-format off
constexpr std::array command_table = {
    //           code(s)   key(s)                  command
    CommandEntry{{3, 81},  /* ^C, page down     */ page_down},
    CommandEntry{{18, 73}, /* ^R, page up       */ page_up},
    CommandEntry{{4, 77},  /* ^D, cursor right  */ cursor_right},
    CommandEntry{{19, 75}, /* ^S, cursor left   */ cursor_left},
    CommandEntry{{5, 72},  /* ^E, cursor up     */ line_up},
    CommandEntry{{24, 80}, /* ^X, cursor down   */ line_down},
    CommandEntry{{23},     /* ^W                */ scroll_up},
    CommandEntry{{26},     /* ^Z                */ scroll_down},
    CommandEntry{{71},     /* Home              */ line_start},
    CommandEntry{{79},     /* End               */ line_end},
    CommandEntry{{132},    /* extended 132      */ top_of_file},
    CommandEntry{{118},    /* extended 118      */ end_of_file},
    CommandEntry{{22, 82}, /* ^V, Ins           */ toggle_insert},
    CommandEntry{{7, 83},  /* ^G, Del           */ delete_char},
    CommandEntry{{8},      /* ^H (backspace)    */ backspace},
    CommandEntry{{13},     /* ^M (Return)       */ return_key},
    CommandEntry{{14},     /* ^N                */ insert_empty_line},
    CommandEntry{{25},     /* ^Y                */ delete_line},
    CommandEntry{{15},     /* ^O                */ margins_dialog},
    CommandEntry{{35},     /* HELP              */ help_key},
    CommandEntry{{11},     /* ^K                */ k_prefix},
    CommandEntry{{17},     /* ^Q                */ q_prefix},
    CommandEntry{{16},     /* ^P                */ p_prefix},
    CommandEntry{{27},     /* ESC               */ esc_prefix},
    // any other code: nothing
};
// clang-format on

// A row of a prefix table: the second keys it lists, the common code they are brought to
// (kUnchanged: last_key stays as read) and the effect (nullptr: nothing).
constexpr int kUnchanged = -1;
struct PrefixEntry {
  CharSet keys;
  int common_code;
  Command effect;
};

// clang-format off
constexpr std::array k_table = {
    //          second key                  keys                common code  effect
    PrefixEntry{{17, 81, 113},              /* ^Q Q q        */ 17,          request_quit},
    PrefixEntry{{19, 23, 83, 115, 87, 119}, /* ^S ^W S s W w */ 19,          request_save},
    PrefixEntry{{24, 88, 120},              /* ^X X x        */ 24,          request_save_and_quit},
    PrefixEntry{{32, 27},                   /* blank, ESC    */ kUnchanged,  clear_message_line},
    // any other: beep
};

constexpr std::array q_table = {
    //          second key     keys                           effect
    PrefixEntry{{19, 83, 115}, /* ^S S s     */ kUnchanged, line_start},
    PrefixEntry{{4, 68, 100},  /* ^D D d     */ kUnchanged, line_end},
    PrefixEntry{{18, 82, 114}, /* ^R R r     */ kUnchanged, top_of_file},
    PrefixEntry{{3, 67, 99},   /* ^C C c     */ kUnchanged, end_of_file},
    PrefixEntry{{5, 69, 101},  /* ^E E e     */ kUnchanged, nullptr},
    PrefixEntry{{24, 88, 120}, /* ^X X x     */ kUnchanged, nullptr},
    PrefixEntry{{25, 89, 121}, /* ^Y Y y     */ kUnchanged, nullptr},
    PrefixEntry{{32, 27},      /* blank, ESC */ kUnchanged, clear_message_line},
    // any other: beep
};

constexpr std::array esc_table = {
    //          second key    keys                           effect
    PrefixEntry{{8, 72, 104}, /* ^H H h     */ kUnchanged, help_key},
    PrefixEntry{{1, 65, 97},  /* ^A A a     */ kUnchanged, nullptr},
    PrefixEntry{{32, 27},     /* blank, ESC */ kUnchanged, clear_message_line},
    // any other: beep
};
// clang-format on

// A prefix: its name on the message line, its table, and whether a key the table does not
// list rings the bell (^P has no table and drops its second key silently).
struct Prefix {
  std::string_view name;
  std::span<const PrefixEntry> table;
  bool beep_on_unknown;
};

constexpr Prefix k_prefix_keys{"^K", k_table, true};
constexpr Prefix q_prefix_keys{"^Q", q_table, true};
constexpr Prefix p_prefix_keys{"^P", {}, false};
constexpr Prefix esc_prefix_keys{"<ESC>", esc_table, true};

// The second byte of an extended key, when a 0 announced one.
void take_extended_code(Editor& ed) {
  if (ed.last_key == 0 && ed.console.keyboard.key_pressed())
    ed.last_key = ed.console.keyboard.read_key();
}

void act_on_second_key(Editor& ed, const Prefix& prefix) {
  for (const PrefixEntry& entry : prefix.table) {
    if (!entry.keys.contains(ed.last_key)) continue;
    if (entry.common_code != kUnchanged) ed.last_key = static_cast<std::uint8_t>(entry.common_code);
    if (entry.effect != nullptr) entry.effect(ed);
    return;
  }
  if (prefix.beep_on_unknown) beep(ed);
}

void run_prefix(Editor& ed, const Prefix& prefix) {
  clear_message_line(ed);                        // 1.
  support::write(ed.out(), prefix.name);         // 2.
  ed.last_key = ed.console.keyboard.read_key();  // 3.
  take_extended_code(ed);
  act_on_second_key(ed, prefix);  // 4.
  draw_status_line(ed);           // 5.
}

void k_prefix(Editor& ed) {
  run_prefix(ed, k_prefix_keys);
}
void q_prefix(Editor& ed) {
  run_prefix(ed, q_prefix_keys);
}
void p_prefix(Editor& ed) {
  run_prefix(ed, p_prefix_keys);
}
void esc_prefix(Editor& ed) {
  run_prefix(ed, esc_prefix_keys);
}

// --- the program body's steps

void build_blank_row(Editor& ed) {
  ed.blank_row.clear();
  for (int i = 0; i < 80; ++i) ed.blank_row.append(' ');
}

void close_ring(Editor& ed) {
  ed.first_node->prev = ed.end_node;
  ed.end_node->next = ed.first_node;
  ++ed.ring_changes;
}

// An empty file has no lines: it is given one empty line, so every command finds a line to
// work on and never touches the end node, and a save writes exactly what was typed (an
// untouched empty text is saved as one empty line, as it would be without this line).
// modified stays false: nothing has been typed yet.
void give_zero_line_text_a_line(Editor& ed) {
  if (ed.line_count != 0) return;
  ed.cur_node = ed.end_node;
  if (!insert_line_after(ed, "")) {
    support::writeln(ed.out(), "Not Enough Memory To Load The File ", ed.given_name);
    beep(ed);
    ed.runtime.halt_program(0);
  }
  ed.first_node = ed.end_node->next;
}

void set_initial_state(Editor& ed) {
  ed.cur_col = 1;
  ed.cur_line = 1;
  ed.top_line = 1;
  ed.left_col = 1;
  ed.indent.clear();
  ed.quit_requested = false;
  ed.modified = false;
}

void edit_turn(Editor& ed) {
  update_view(ed);                               // 9.1
  ed.last_key = ed.console.keyboard.read_key();  // 9.2
  if (ed.last_key <= 31) {                       // 9.3
    dispatch_command(ed);
  } else {
    if (type_char(ed)) ed.modified = true;
  }
  if (ed.quit_requested && kQuitKeys.contains(ed.last_key)) {  // 9.4
    save_or_quit(ed);
    if (!ed.quit_requested) {
      draw_status_line(ed);
      redraw_text_rows(ed);
    }
  }
}

}  // namespace

void program_body(Editor& ed) {
  ed.console.keyboard.keys_via_dos = false;  // 2.
  build_blank_row(ed);                       // 3.
  ed.file_loaded = false;                    // 4.
  load_file(ed);
  if (!ed.file_loaded) ed.runtime.halt_program(0);  // 5.
  close_ring(ed);                                   // 6.
  give_zero_line_text_a_line(ed);
  set_initial_state(ed);               // 7.
  ed.console.terminal.clear_window();  // 8.
  draw_status_line(ed);
  redraw_text_rows(ed);
  do {  // 9.
    edit_turn(ed);
  } while (!ed.quit_requested);
  ed.console.terminal.clear_window();  // 10.
  ed.runtime.halt_program(0);
}

int run_program(Editor& ed) {
  return ed.runtime.run([&ed] {
    ed.console.lifecycle.console_startup();
    program_body(ed);
  });
}

void dispatch_command(Editor& ed) {
  take_extended_code(ed);
  for (const CommandEntry& entry : command_table) {
    if (entry.codes.contains(ed.last_key)) {
      entry.command(ed);
      return;
    }
  }
}

// --- cursor, page, scroll and file-end commands

void cursor_right(Editor& ed) {
  ++ed.cur_col;
}

void cursor_left(Editor& ed) {
  if (ed.cur_col > 1) --ed.cur_col;
}

void line_start(Editor& ed) {
  ed.cur_col = ed.left_margin;
}

void line_end(Editor& ed) {
  ed.cur_col = static_cast<std::int16_t>(ed.cur_len + 1);
}

void toggle_insert(Editor& ed) {
  ed.insert_mode = !ed.insert_mode;
  draw_status_line(ed);
}

void page_down(Editor& ed) {
  if (ed.line_count - 2 * kPageLines >= ed.top_line) {
    ed.top_line = static_cast<std::int16_t>(ed.top_line + kPageLines);
    ed.cur_line = static_cast<std::int16_t>(ed.cur_line + kPageLines);
  } else if (ed.line_count > kPageLines) {
    ed.cur_line =
        static_cast<std::int16_t>(ed.cur_line + (ed.line_count - ed.top_line - kPageLines));
    ed.top_line = static_cast<std::int16_t>(ed.line_count - kPageLines);
  }
  redraw_text_rows(ed);
}

void page_up(Editor& ed) {
  if (ed.top_line > kPageLines) {
    ed.top_line = static_cast<std::int16_t>(ed.top_line - kPageLines);
    ed.cur_line = static_cast<std::int16_t>(ed.cur_line - kPageLines);
  } else {
    ed.cur_line = static_cast<std::int16_t>(ed.cur_line - ed.top_line + 1);
    ed.top_line = 1;
  }
  redraw_text_rows(ed);
}

void scroll_up(Editor& ed) {
  if (ed.top_line <= 1) return;
  --ed.top_line;
  --ed.cur_line;
  redraw_text_rows(ed);
}

void scroll_down(Editor& ed) {
  ++ed.top_line;
  ++ed.cur_line;
  redraw_text_rows(ed);
}

void top_of_file(Editor& ed) {
  ed.cur_line = 1;
  ed.top_line = 1;
  redraw_text_rows(ed);
}

void end_of_file(Editor& ed) {
  ed.cur_line = ed.line_count;
  if (ed.line_count > kPageLines)
    ed.top_line = static_cast<std::int16_t>(ed.line_count - kPageLines);
  redraw_text_rows(ed);
}

}  // namespace editor
