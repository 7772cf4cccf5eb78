// The part of the machine's 80 by 25 screen that a terminal of any size shows, and how it
// follows the cursor. A terminal at least that large shows the whole screen at its top left.
// A smaller one shows:
//   - rows: row 0 (status and message line) on the terminal's first row, then a window of the
//     rows below it that always holds the cursor's row, moved as little as needed. The ruler
//     (row 1) is the first row left out: the window covers the text rows 2 to 24 and takes in
//     the ruler only while the cursor stands on it. At 24 rows that is the ruler alone left out;
//   - columns: a window of the 80 columns that holds the cursor's column, moved in steps of
//     kColumnStep (fewer sideways moves while typing at its edge), never past the last column.
// Below kMinRows by kMinColumns nothing is shown (the host shows a notice instead).
#pragma once

#include <array>
#include <cstdint>

#include "console/screen_reader.h"

namespace terminal {

inline constexpr int kMinRows = 10;
inline constexpr int kMinColumns = 40;

struct View {
  static constexpr int kScreenRows = console::ScreenReader::kRows;
  static constexpr int kScreenColumns = console::ScreenReader::kColumns;

  int rows = kScreenRows;        // terminal rows that show screen rows
  int columns = kScreenColumns;  // terminal columns that show screen columns
  int column_offset = 0;         // the screen column on the terminal's first column
  std::array<std::int8_t, kScreenRows> row_of{};  // per terminal row, the screen row it shows

  // The whole screen, row r on terminal row r.
  static View whole();
  bool is_whole() const { return rows == kScreenRows && columns == kScreenColumns; }
  // The terminal row that shows screen row, or -1.
  int terminal_row(int screen_row) const;
  bool operator==(const View&) const = default;
};

// Whether a terminal of rows by columns shows the screen (else the notice).
constexpr bool fits(int rows, int columns) {
  return rows >= kMinRows && columns >= kMinColumns;
}

// The sideways step of a narrow view.
inline constexpr int kColumnStep = 10;

// The view of a terminal of rows by columns (at least kMinRows by kMinColumns) with the
// machine's cursor at cursor_row, cursor_column (0-based, clamped to the screen), moved as
// little as the rules above allow from previous (of any size; View::whole() at the start).
View follow(int rows, int columns, int cursor_row, int cursor_column, const View& previous);

// A vertical pan between two views of the same size and column offset: terminal rows
// top..bottom now show what rows top + shift .. bottom + shift showed (shift < 0: moved down).
// A terminal can move them as lines instead of drawing them again.
struct Pan {
  bool active = false;
  int top = 0, bottom = 0, shift = 0;
};
Pan pan_between(const View& before, const View& after);

}  // namespace terminal
