// The plain operations on rows that the screen changes and the frame planner share: a row's bytes
// copied, and the rows in a mask counted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace terminal {

// n bytes copied by the C library's memcpy, whose code other steps of a key run anyway: a row
// copied inline is several lines of code of its own at each place (a cursor-down at the bottom at
// the pseudo-terminal, down 40 30 35: 219 lines of code a key in the screen changes and the
// planner with the rows copied inline, 209 so). Defined in row_bytes.cpp, out of its callers'
// sight, so that the compiler does not inline the copy again for a size it knows.
void copy_bytes(void* to, const void* from, std::size_t n);

// The bits set, without the library call std::popcount makes where the machine has no
// instruction for it (two more lines of code at each key).
constexpr int row_count(std::uint32_t bits) {
  bits = bits - ((bits >> 1) & 0x55555555u);
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  return static_cast<int>((((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

}  // namespace terminal
