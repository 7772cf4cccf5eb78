#include "host/screen_changes.h"

#include <cstring>

namespace host {

namespace {
constexpr int kRowBytes = 2048;  // one character row of a plane
constexpr int kLineBytes = 128;  // one scan line of a plane
}  // namespace

ScreenChanges::ScreenChanges(const console::ScreenReader& reader)
    : reader_(reader), copy_(3 * kRows * kLines * kColumns, 0) {
  changed_.reserve(console::ScreenReader::kCells);
}

void ScreenChanges::compare_row(const console::VideoPlanes& planes, int row,
                                bool (&dirty)[kColumns]) {
  // The differing bits of every strip are ORed together column by column, without a branch
  // per byte, so the compiler can do it a vector at a time; a strip equal to its copy is
  // passed over with one memcmp.
  std::uint8_t diff[kColumns] = {};
  for (int p = 0; p < 3; ++p) {
    for (int line = 0; line < kLines; ++line) {
      const std::uint8_t* now = planes[p] + row * kRowBytes + line * kLineBytes;
      std::uint8_t* kept = &copy_[((p * kRows + row) * kLines + line) * kColumns];
      if (std::memcmp(now, kept, kColumns) == 0) continue;
      for (int col = 0; col < kColumns; ++col) diff[col] |= now[col] ^ kept[col];
      std::memcpy(kept, now, kColumns);
    }
  }
  for (int col = 0; col < kColumns; ++col) dirty[col] = dirty[col] || diff[col] != 0;
}

// 1. Nothing stored since the last update (same generation): nothing changed.
// 2. Per row, compare each plane's ten strips of 80 bytes with the copy; note the columns
//    that differ.
// 3. Decode the noted cells; list those whose code or colours differ from before.
const std::vector<int>& ScreenChanges::update(platform::VideoMemory& video, bool all) {
  changed_.clear();
  decoded_ = 0;
  if (!all && primed_ && video.generation() == generation_) return changed_;
  const console::VideoPlanes planes = video.planes();
  const bool everything = all || !primed_;
  const std::uint32_t rows = video.take_dirty_rows();
  for (int row = 0; row < kRows; ++row) {
    if (!everything && !(rows & (1u << row))) continue;  // nothing stored there
    bool dirty[kColumns] = {};
    compare_row(planes, row, dirty);
    for (int col = 0; col < kColumns; ++col) {
      if (!dirty[col] && !everything) continue;
      const console::Cell cell = reader_.decode_cell(planes, row, col);
      ++decoded_;
      const int index = row * kColumns + col;
      if (everything || !(cell == cells_[index])) changed_.push_back(index);
      cells_[index] = cell;
    }
  }
  generation_ = video.generation();
  primed_ = true;
  return changed_;
}

}  // namespace host
