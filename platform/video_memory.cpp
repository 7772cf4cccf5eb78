#include "platform/video_memory.h"

#include <algorithm>
#include <cstring>

namespace platform {

VideoMemory::VideoMemory() {
  for (auto& plane : planes_) plane.fill(0);
}

void VideoMemory::fill(std::uint16_t segment, std::uint16_t offset, std::uint16_t count,
                       std::uint8_t value) {
  const unsigned reach = planes_reached(segment, control_);
  if (reach == 0 || count == 0) return;
  ++generation_;
  dirty_rows_ |= rows_reached(offset, count);
  cells_.before_write(offset, count);
  // Up to the end of the segment, then the part that wrapped round to offset 0.
  const std::size_t first = std::min<std::size_t>(count, kPlaneSize - offset);
  for (int i = 0; i < 3; ++i) {
    if (!(reach & (1u << i))) continue;
    std::memset(planes_[i].data() + offset, value, first);
    std::memset(planes_[i].data(), value, count - first);
  }
}

// Each plane's fills reach only that plane when the port's three enable bits are set (the ROM
// sets them so for its clears). The start-up's and the exit's clears of the whole screen: from
// exec to exit at a terminal on the 2,730-line file 8.35M instructions fill by fill, 7.54M so.
void VideoMemory::fill_glyph_lines(std::uint8_t row, std::uint8_t first, std::uint8_t count,
                                   const std::uint8_t (&fill)[3]) {
  if (count == 0) return;
  if ((control_ & 0x70) != 0x70) {
    for (int p = 0; p < 3; ++p)
      for (int k = 0; k < kCellLines; ++k)
        this->fill(kPlaneSegments[p], cell_offset(row, first, k), count, fill[p]);
    return;
  }
  generation_ += 3 * kCellLines;
  dirty_rows_ |= 1u << row;
  cells_.before_glyph_lines(row, first, count, fill);
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < kCellLines; ++k)
      std::memset(planes_[static_cast<std::size_t>(p)].data() + cell_offset(row, first, k), fill[p],
                  count);
}

void VideoMemory::move(std::uint16_t segment, std::uint16_t to, std::uint16_t from,
                       std::uint16_t count) {
  const int p = plane_of(segment);
  if (p < 0 || count == 0) return;
  ++generation_;
  dirty_rows_ |= rows_reached(to, count);
  cells_.before_read(from, count);
  cells_.before_write(to, count);
  const unsigned others = planes_reached(segment, control_) & ~(1u << p);
  std::uint8_t* source = planes_[p].data();
  const bool wraps = std::size_t{to} + count > kPlaneSize || std::size_t{from} + count > kPlaneSize;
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
  const bool backwards = static_cast<std::uint16_t>(to - from) < count;
  for (std::uint16_t n = 0; n < count; ++n) {
    const std::uint16_t k = backwards ? static_cast<std::uint16_t>(count - 1 - n) : n;
    source[static_cast<std::uint16_t>(to + k)] = source[static_cast<std::uint16_t>(from + k)];
  }
}

}  // namespace platform
