// The part of the screen a terminal smaller than it shows, and how that part follows the cursor.
#include "terminal/viewport.h"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

// The screen rows a view shows, as "0 2 3 ... 24", and its first column.
std::string rows_shown(const View& v) {
  std::string out;
  for (int t = 0; t < v.rows; ++t)
    out += (t ? " " : "") + std::to_string(v.row_of[static_cast<std::size_t>(t)]);
  return out;
}

// A view of rows whose window begins at screen row top.
View window_at(int rows, int top) {
  View v = follow(rows, 80, top, 0, View::whole());
  for (int t = 1; t < rows; ++t)
    v.row_of[static_cast<std::size_t>(t)] = static_cast<std::int8_t>(top + t - 1);
  return v;
}

// From the previous view (its window's top row, or the whole screen), the cursor's move.
TEST(Viewport, RowsFollowTheCursorWithTheStatusRowKept) {
  struct Row {
    const char* what;
    int rows, cursor_row, previous_top;  // previous_top 0: the whole screen before
    int top;                             // the screen row on the terminal's second row
  };
  const Row rows[] = {
      {"24 rows leave the ruler out", 24, 12, 0, 2},
      {"... and keep it out at the first text row", 24, 2, 2, 2},
      {"... but show it with the cursor on it", 24, 1, 2, 1},
      {"a smaller one starts at the top", 20, 10, 0, 2},
      {"... unless the cursor is further down", 20, 24, 0, 6},
      {"the window stays while the cursor is in it", 20, 12, 4, 4},
      {"one row past its end moves it by one", 20, 23, 4, 5},
      {"one row above its top likewise", 20, 3, 4, 3},
      {"a jump brings the row in at the edge", 10, 24, 2, 16},
      {"the cursor on the status row leaves it", 10, 0, 7, 7},
      {"never above the text rows", 10, 2, 1, 2},
  };
  for (const Row& row : rows) {
    const View previous = row.previous_top ? window_at(row.rows, row.previous_top) : View::whole();
    const View v = follow(row.rows, 80, row.cursor_row, 0, previous);
    std::string want = "0";
    for (int t = 1; t < row.rows; ++t) want += " " + std::to_string(row.top + t - 1);
    EXPECT_EQ(rows_shown(v), want) << row.what;
    EXPECT_GE(v.terminal_row(row.cursor_row), 0) << row.what;
  }
}

TEST(Viewport, ColumnsFollowTheCursorInSteps) {
  struct Row {
    const char* what;
    int columns, cursor_column, previous_offset, offset;
  };
  const Row rows[] = {
      {"within the window: none", 60, 59, 0, 0},
      {"past its right edge: a step on", 60, 60, 0, 10},
      {"never past the last column", 60, 79, 10, 20},
      {"left of it: a step back", 60, 15, 20, 6},
      {"to the first column at most", 40, 3, 20, 0},
      {"the smallest window", 40, 45, 0, 15},
  };
  for (const Row& row : rows) {
    View previous = follow(25, row.columns, 0, 0, View::whole());
    previous.column_offset = row.previous_offset;
    const View v = follow(25, row.columns, 2, row.cursor_column, previous);
    EXPECT_EQ(v.column_offset, row.offset) << row.what;
    EXPECT_EQ(v.columns, row.columns);
    EXPECT_EQ(rows_shown(v), rows_shown(View::whole())) << row.what;
  }
}

TEST(Viewport, AtLeastTheScreensSizeShowsItAll) {
  for (const auto& [rows, columns] : {std::pair{25, 80}, {40, 120}, {25, 200}}) {
    const View v = follow(rows, columns, 24, 79, View::whole());
    EXPECT_TRUE(v.is_whole());
    EXPECT_EQ(v, View::whole());
  }
  EXPECT_TRUE(fits(10, 40));
  EXPECT_FALSE(fits(9, 80));
  EXPECT_FALSE(fits(25, 39));
}

// A slide of the window is a move of the rows below the status row; other changes are none.
TEST(Viewport, AVerticalSlideIsAPan) {
  const View at4 = follow(20, 80, 10, 0, window_at(20, 4));
  ASSERT_EQ(at4.row_of[1], 4);
  const View at5 = follow(20, 80, 23, 0, at4);
  Pan pan = pan_between(at4, at5);
  EXPECT_TRUE(pan.active);
  EXPECT_EQ(pan.shift, 1);
  EXPECT_EQ(pan.top, 1);
  EXPECT_EQ(pan.bottom, 18);  // row 19 comes in
  for (int t = pan.top; t <= pan.bottom; ++t)
    EXPECT_EQ(at5.row_of[static_cast<std::size_t>(t)],
              at4.row_of[static_cast<std::size_t>(t + pan.shift)]);
  pan = pan_between(at5, at4);
  EXPECT_TRUE(pan.active);
  EXPECT_EQ(pan.shift, -1);
  EXPECT_EQ(pan.top, 2);
  EXPECT_EQ(pan.bottom, 19);
  EXPECT_FALSE(pan_between(at4, at4).active);
  View sideways = at5;
  sideways.column_offset = 10;
  EXPECT_FALSE(pan_between(at4, sideways).active);
  // A jump by the window's height or more moves no row that stays.
  const View top = follow(10, 80, 2, 0, View::whole());
  EXPECT_FALSE(pan_between(top, follow(10, 80, 24, 0, top)).active);
}

}  // namespace
}  // namespace terminal
