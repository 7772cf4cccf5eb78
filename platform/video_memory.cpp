#include "platform/video_memory.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The planes a store reaches besides the addressed one: bit p set when port bit 4+p is clear.
unsigned also_mask_of(std::uint8_t control) {
  return (~control >> 4) & 7u;
}

}  // namespace

VideoMemory::VideoMemory() {
  for (auto& plane : planes_) plane.fill(0);
}

int VideoMemory::plane_of(std::uint16_t segment) {
  for (int i = 0; i < 3; ++i)
    if (segment == kPlaneSegments[i]) return i;
  return -1;
}

std::uint8_t VideoMemory::load(std::uint16_t segment, std::uint16_t offset) const {
  int p = plane_of(segment);
  return p < 0 ? 0 : planes_[p][offset];
}

void VideoMemory::fill(std::uint16_t segment, std::uint16_t offset, std::uint16_t count,
                       std::uint8_t value) {
  int p = plane_of(segment);
  if (p < 0 || count == 0) return;
  ++generation_;
  unsigned mask = also_mask_ | (1u << p);
  // Up to the end of the segment, then the part that wrapped round to offset 0.
  std::size_t first = std::min<std::size_t>(count, kPlaneSize - offset);
  for (int i = 0; i < 3; ++i) {
    if (!(mask & (1u << i))) continue;
    std::memset(planes_[i].data() + offset, value, first);
    std::memset(planes_[i].data(), value, count - first);
  }
}

void VideoMemory::move(std::uint16_t segment, std::uint16_t to, std::uint16_t from,
                       std::uint16_t count) {
  int p = plane_of(segment);
  if (p < 0 || count == 0) return;
  ++generation_;
  unsigned others = also_mask_ & ~(1u << p);
  std::uint8_t* source = planes_[p].data();
  bool wraps = std::size_t{to} + count > kPlaneSize || std::size_t{from} + count > kPlaneSize;
  // The other planes first: they are written from the addressed plane, whose bytes the move
  // within it may overwrite.
  for (int i = 0; i < 3; ++i) {
    if (!(others & (1u << i))) continue;
    for (std::uint16_t n = 0; n < count; ++n)
      planes_[i][static_cast<std::uint16_t>(to + n)] = source[static_cast<std::uint16_t>(from + n)];
  }
  if (!wraps) {
    std::memmove(source + to, source + from, count);
    return;
  }
  // Wrapping move: copy backwards when the destination starts inside the source.
  bool backwards = static_cast<std::uint16_t>(to - from) < count;
  for (std::uint16_t n = 0; n < count; ++n) {
    std::uint16_t k = backwards ? static_cast<std::uint16_t>(count - 1 - n) : n;
    source[static_cast<std::uint16_t>(to + k)] = source[static_cast<std::uint16_t>(from + k)];
  }
}

void VideoMemory::set_control(std::uint8_t value) {
  control_ = value;
  also_mask_ = also_mask_of(value);
}

}  // namespace platform
