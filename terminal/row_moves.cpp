#include "terminal/row_moves.h"

namespace terminal {

int RowMoves::first_of(int row, std::initializer_list<int> order) const {
  for (int shift : order)
    if (matches(row, shift)) return shift;
  return 0;
}

int RowMoves::prevailing_step() const {
  int ups = 0, downs = 0;
  for (int r = 0; r < kRows; ++r) {
    if (matches(r, 0)) continue;
    ups += matches(r, 1);
    downs += !matches(r, 1) && matches(r, -1);
  }
  return ups > downs ? 1 : downs > ups ? -1 : 0;
}

}  // namespace terminal
