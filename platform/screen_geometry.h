// Where the screen's cells lie in each video plane. A plane is 64 KiB; a scan line is 128
// bytes, byte n covering pixel columns 8n to 8n+7 (bit 7 leftmost); a character row is 2048
// bytes, 16 scan-line slots of which slots 0 to 8 hold the nine pixel lines of its cells and
// slots 9 and 10 of plane 2 the code and attribute bytes of the glyph drawn there. The screen
// is 80 columns by 25 rows. And which planes a store reaches, by port 0xD8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::uint16_t kPlaneSegments[3] = {0xC000, 0xD000, 0xE000};
inline constexpr std::size_t kPlaneSize = 0x10000;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

inline constexpr std::uint16_t kRowBytes = 2048;  // one character row
inline constexpr std::uint16_t kLineBytes = 128;  // one scan line
inline constexpr int kCellLines = 9;              // pixel lines of a cell, slots 0 to 8
inline constexpr int kCodeLine = 9;               // slot of the code byte
inline constexpr int kAttributeLine = 10;         // slot of the attribute byte

// Offset of pixel line (slot) line of the cell at 0-based row and column; wraps at 64 KiB.
constexpr std::uint16_t cell_offset(int row, int column, int line = 0) {
  return static_cast<std::uint16_t>(row * kRowBytes + line * kLineBytes + column);
}

// Plane index 0..2 of a video segment, or -1 when the segment is not video memory.
constexpr int plane_of(std::uint16_t segment) {
  const unsigned index = (segment >> 12) - 0xCu;
  return index < 3 && (segment & 0x0FFFu) == 0 ? static_cast<int>(index) : -1;
}

// The planes (bit p for plane p) that a store into segment reaches while port 0xD8 holds
// control: the addressed plane and each plane p whose port bit 4 + p is clear; none when the
// segment is not video memory.
constexpr unsigned planes_reached(std::uint16_t segment, std::uint8_t control) {
  const int p = plane_of(segment);
  return p < 0 ? 0u : ((~control >> 4) & 7u) | (1u << p);
}

}  // namespace platform
