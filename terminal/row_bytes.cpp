/*
 * Copies bytes between rows that must not overlap, as memcpy requires.
 */
#include "terminal/row_bytes.h"

#include <cstring>

namespace terminal {

void copy_bytes(void* to, const void* from, std::size_t n) {
  std::memcpy(to, from, n);
}

}  // namespace terminal
