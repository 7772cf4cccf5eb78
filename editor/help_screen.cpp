#include "editor/help_screen.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/screen_view.h"
#include "support/bounded_string.h"

namespace editor {

namespace {

// Glyphs of the console's character set used by the frame.
constexpr char kVertical = '\xBA';     // 186
constexpr char kTopLeft = '\xC9';      // 201
constexpr char kTopRight = '\xBB';     // 187
constexpr char kBottomLeft = '\xC8';   // 200
constexpr char kBottomRight = '\xBC';  // 188
constexpr char kHorizontal = '\xCD';   // 205
constexpr char kTeeDown = '\xCB';      // 203, the top edge over the divider
constexpr char kTeeUp = '\xCA';        // 202, a vertical line meeting a horizontal one below

constexpr std::size_t kEntryLength = 68;
constexpr std::size_t kLeftEnd = 33;   // the left text fills positions 2 to 33
constexpr std::size_t kDivider = 34;   // the divider between the two columns
constexpr std::size_t kRightEnd = 68;  // the right text fills positions 36 to 68
constexpr std::size_t kBoxLeft = 20;   // the small box around the closing prompt
constexpr std::size_t kBoxRight = 48;

using HelpEntry = support::BoundedString<70>;

struct HelpRow {
  std::string_view left;   // from position 2
  std::string_view right;  // from position 36
};

// Screen rows 3 to 21. 24, 25, 26 and 27 are the arrows up, down, right and left.
// clang-format off
constexpr std::array<HelpRow, 19> help_rows = {{
    /*  3 */ {"Ctrl-Q-S,Home  - Start of Line", "Del,Ctrl-G - Delete Character"},
    /*  4 */ {"Ctrl-Q-D,F0    - End of Line",   "Backspace  - Delete Char To Left"},
    /*  5 */ {"Ctrl-Q-R       - Top of File",   "Ctrl-Y     - Delete Line"},
    /*  6 */ {"Ctrl-Q-C       - End of File",   ""},
    /*  7 */ {"",                               "Ins,Ctrl-V - Insert Toggle"},
    /*  8 */ {"",                               ""},
    /*  9 */ {"\x1A,Ctrl-D     - Cursor Right", "Ctrl-N - Insert Line"},
    /* 10 */ {"\x18,Ctrl-E     - Cursor Up",    ""},
    /* 11 */ {"\x1B,Ctrl-S     - Cursor Left",  "Ctrl-O - Set Wordwrap/Margins"},
    /* 12 */ {"\x19,Ctrl-X     - Cursor Down",  ""},
    /* 13 */ {"Shift-\x18,Ctrl-R - Page Up",    "Ctrl-K-S, -K-W    - Save"},
    /* 14 */ {"Shift-\x19,Ctrl-C - Page Down",  "Ctrl-K-X          - Save & Quit"},
    /* 15 */ {"",                               "Ctrl-K-Q - Abandon Changes & Quit"},
    /* 16 */ {"",                               ""},
    /* 17 */ {"",                               ""},
    /* 18 */ {"",                               ""},
    /* 19 */ {"Ctrl-Z       - Scroll Down",     ""},
    /* 20 */ {"Ctrl-W       - Scroll Up",       ""},
    /* 21 */ {"",                               ""},
}};
// clang-format on

constexpr std::string_view kClosingPrompt = " Press Any Key To Continue ";

constexpr void pad_to(HelpEntry& entry, std::size_t position, char c = ' ') {
  while (entry.length() < position) entry.append(c);
}

constexpr HelpEntry two_columns(const HelpRow& row) {
  HelpEntry entry;
  entry.append(' ');
  entry.append(row.left);
  pad_to(entry, kLeftEnd);
  entry.append(kVertical);
  entry.append(' ');
  entry.append(row.right);
  pad_to(entry, kRightEnd);
  return entry;
}

// Row 22: the top edge of the small box, joined to the divider above.
constexpr HelpEntry box_top() {
  HelpEntry entry;
  pad_to(entry, kBoxLeft - 1);
  entry.append(kTopLeft);
  pad_to(entry, kDivider - 1, kHorizontal);
  entry.append(kTeeUp);
  pad_to(entry, kBoxRight - 1, kHorizontal);
  entry.append(kTopRight);
  pad_to(entry, kEntryLength);
  return entry;
}

// Row 23: the closing prompt inside the small box.
constexpr HelpEntry box_prompt() {
  HelpEntry entry;
  pad_to(entry, kBoxLeft - 1);
  entry.append(kVertical);
  entry.append(kClosingPrompt);
  entry.append(kVertical);
  pad_to(entry, kEntryLength);
  return entry;
}

constexpr std::array<HelpEntry, 21> make_help_table() {
  std::array<HelpEntry, 21> table{};
  for (std::size_t i = 0; i < help_rows.size(); ++i) table[i] = two_columns(help_rows[i]);
  table[19] = box_top();
  table[20] = box_prompt();
  return table;
}

constexpr bool every_entry_fits() {
  for (const HelpRow& row : help_rows)
    if (row.left.size() > kLeftEnd - 1 || row.right.size() > kRightEnd - kDivider - 1) return false;
  return kBoxLeft + kClosingPrompt.size() + 1 == kBoxRight;
}
static_assert(every_entry_fits(), "a help text overruns its column");

constexpr int kFirstRow = 2;  // the top edge; the entries fill rows 3 to 23
constexpr int kLastRow = 24;  // the bottom edge
constexpr std::uint8_t kLeftColumn = 5;

// A frame edge of 70 characters: corners at both ends, horizontal line between, and the
// T-junctions at the given positions (1-based).
void build_edge(Editor& ed, char left, char right, char tee, std::initializer_list<int> tees) {
  ed.row_buffer.clear();
  ed.row_buffer.append(left);
  for (int p = 2; p <= 69; ++p) {
    bool is_tee = false;
    for (int t : tees) is_tee = is_tee || t == p;
    ed.row_buffer.append(is_tee ? tee : kHorizontal);
  }
  ed.row_buffer.append(right);
}

}  // namespace

constexpr std::array<HelpEntry, 21> help_table = make_help_table();

void show_help(Editor& ed) {
  build_edge(ed, kTopLeft, kTopRight, kTeeDown, {35});  // 1.
  write_at(ed, ed.row_buffer.view(), kFirstRow, kLeftColumn);
  for (int r = kFirstRow + 1; r < kLastRow; ++r) {  // 2.
    ed.row_buffer.clear();
    ed.row_buffer.append(kVertical);
    ed.row_buffer.append(help_table[static_cast<std::size_t>(r - 3)].view());
    ed.row_buffer.append(kVertical);
    write_at(ed, ed.row_buffer.view(), static_cast<std::uint8_t>(r), kLeftColumn);
  }
  build_edge(ed, kBottomLeft, kBottomRight, kTeeUp, {21, 49});  // 3.
  write_at(ed, ed.row_buffer.view(), kLastRow, kLeftColumn);
  ed.console.keyboard.read_key();  // 4.: any key; a second byte and keys typed ahead go too
  while (ed.console.keyboard.key_pressed()) ed.console.keyboard.read_key();
}

}  // namespace editor
