/*
 * Picks a shift for one row, or a direction for all, from the masks already noted.
 */
#include "terminal/row_moves.h"

#include "terminal/row_bytes.h"

namespace terminal {

int RowMoves::first_of(int row, std::initializer_list<int> order) const {
  for (int shift : order)
    if (matches(row, shift)) return shift;
  return 0;
}

int RowMoves::prevailing_step() const {
  const std::uint32_t moved = ~rows_matching(0);
  const int ups = row_count(rows_matching(1) & moved);
  // A changed row that matches both 1 and -1 counts as up only.
  const int downs = row_count(rows_matching(-1) & ~rows_matching(1) & moved);
  return ups > downs ? 1 : downs > ups ? -1 : 0;
}

}  // namespace terminal
