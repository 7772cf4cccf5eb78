// What changed between two screens, as the screen changes tell it, for tests that give the
// planner or the output a ScreenDelta of their own.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen_reader.h"
#include "terminal/row_moves.h"

namespace terminal {

// The rows that differ from before to now, with their columns, the band given as moved, and
// the row just past the band against the row it would have come from.
inline ScreenDelta delta_between(
    const std::array<console::Cell, console::ScreenReader::kCells>& before,
    const std::array<console::Cell, console::ScreenReader::kCells>& now, const RowShift& band) {
  constexpr int kRows = console::ScreenReader::kRows;
  constexpr int kColumns = console::ScreenReader::kColumns;
  auto differing = [&](int r, int old) {
    ScreenDelta::Columns c{1, 0};
    for (int col = 0; col < kColumns; ++col)
      if (!(now[static_cast<std::size_t>(r * kColumns + col)] ==
            before[static_cast<std::size_t>(old * kColumns + col)])) {
        if (c.first > c.last) c.first = static_cast<std::int8_t>(col);
        c.last = static_cast<std::int8_t>(col);
      }
    return c;
  };
  ScreenDelta delta;
  delta.moved = band;
  for (int r = 0; r < kRows; ++r) {
    const ScreenDelta::Columns c = differing(r, r);
    if (c.first > c.last) continue;
    delta.rows |= 1u << r;
    delta.columns[static_cast<std::size_t>(r)] = c;
  }
  const int near = band.shift > 0 ? band.bottom + 1 : band.top - 1;
  if (band.any() && near >= 0 && near < kRows && near + band.shift >= 0 &&
      near + band.shift < kRows) {
    delta.near_rows = 1u << near;
    delta.near_columns[static_cast<std::size_t>(near)] = differing(near, near + band.shift);
  }
  return delta;
}

}  // namespace terminal
