#include "terminal/viewport.h"

#include <algorithm>
#include <cstdlib>

namespace terminal {

namespace {

constexpr int kStatusRow = 0;
constexpr int kRulerRow = 1;
constexpr int kFirstTextRow = 2;

// The first screen row of a window of height rows that holds cursor_row, as near to was as
// can be, within the screen rows lowest and up.
int window_top(int height, int lowest, int cursor_row, int was) {
  const int highest = View::kScreenRows - height;
  int top = std::clamp(was, lowest, highest);
  if (cursor_row >= lowest) {
    if (cursor_row < top) top = cursor_row;
    if (cursor_row >= top + height) top = cursor_row - height + 1;
  }
  return std::clamp(top, lowest, highest);
}

// The first screen column of a window of width columns that holds cursor_column: moved in
// steps when the cursor leaves it, as far as the last column allows.
int window_left(int width, int cursor_column, int was) {
  const int highest = View::kScreenColumns - width;
  int left = std::clamp(was, 0, highest);
  if (cursor_column < left) left = std::max(cursor_column - kColumnStep + 1, 0);
  if (cursor_column >= left + width) left = cursor_column - width + kColumnStep;
  return std::clamp(left, 0, highest);
}

}  // namespace

View View::whole() {
  View v;
  for (int r = 0; r < kScreenRows; ++r)
    v.row_of[static_cast<std::size_t>(r)] = static_cast<std::int8_t>(r);
  return v;
}

int View::terminal_row(int screen_row) const {
  for (int t = 0; t < rows; ++t)
    if (row_of[static_cast<std::size_t>(t)] == screen_row) return t;
  return -1;
}

// 1. Rows: all of them, or the status row and a window below it.
// 2. Columns: all of them, or a window.
View follow(int rows, int columns, int cursor_row, int cursor_column, const View& previous) {
  cursor_row = std::clamp(cursor_row, 0, View::kScreenRows - 1);
  cursor_column = std::clamp(cursor_column, 0, View::kScreenColumns - 1);
  View v = View::whole();
  v.rows = std::clamp(rows, 1, View::kScreenRows);
  v.columns = std::clamp(columns, 1, View::kScreenColumns);
  if (v.rows < View::kScreenRows) {
    const int height = v.rows - 1;
    const int lowest = cursor_row == kRulerRow ? kRulerRow : kFirstTextRow;
    // The window as it was (the screen row on the terminal's second row); at first, the top.
    const int was = previous.rows > 1 && previous.rows < View::kScreenRows ? previous.row_of[1] : 0;
    const int top = window_top(height, lowest, cursor_row, was);
    v.row_of[0] = kStatusRow;
    for (int t = 1; t < v.rows; ++t)
      v.row_of[static_cast<std::size_t>(t)] = static_cast<std::int8_t>(top + t - 1);
    for (int t = v.rows; t < View::kScreenRows; ++t) v.row_of[static_cast<std::size_t>(t)] = -1;
  }
  if (v.columns < View::kScreenColumns)
    v.column_offset = window_left(v.columns, cursor_column,
                                  previous.columns == v.columns ? previous.column_offset : 0);
  return v;
}

// The rows below the status row slid as a whole; the status row stays.
Pan pan_between(const View& before, const View& after) {
  Pan pan;
  if (before.rows != after.rows || before.columns != after.columns ||
      before.column_offset != after.column_offset || after.rows < 3)
    return pan;
  const int shift = after.row_of[1] - before.row_of[1];
  const int rows = after.rows - 1;  // the window's height
  if (shift == 0 || std::abs(shift) >= rows) return pan;
  pan.active = true;
  pan.shift = shift;
  pan.top = shift > 0 ? 1 : 1 - shift;
  pan.bottom = shift > 0 ? after.rows - 1 - shift : after.rows - 1;
  return pan;
}

}  // namespace terminal
