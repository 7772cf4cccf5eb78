#include "host/screen_changes.h"

#include <cstring>

namespace host {

namespace {
constexpr int kRowBytes = 2048;  // one character row of a plane
constexpr int kLineBytes = 128;  // one scan line of a plane
}  // namespace

ScreenChanges::ScreenChanges(const console::ScreenReader& reader)
    : reader_(reader), copy_(static_cast<std::size_t>(kRows) * kSlotBytes, 0) {
  changed_.reserve(console::ScreenReader::kCells);
  for (int r = 0; r < kRows; ++r) slot_of_[static_cast<std::size_t>(r)] = r;
}

bool ScreenChanges::row_matches(const console::VideoPlanes& planes, int row, int index) {
  const std::uint8_t* kept = slot(index);
  for (int p = 0; p < 3; ++p)
    for (int line = 0; line < kLines; ++line, kept += kColumns)
      if (std::memcmp(planes[p] + row * kRowBytes + line * kLineBytes, kept, kColumns) != 0)
        return false;
  return true;
}

void ScreenChanges::take_row(const console::VideoPlanes& planes, int row, int index) {
  std::uint8_t* kept = slot(index);
  for (int p = 0; p < 3; ++p)
    for (int line = 0; line < kLines; ++line, kept += kColumns)
      std::memcpy(kept, planes[p] + row * kRowBytes + line * kLineBytes, kColumns);
}

void ScreenChanges::compare_row(const console::VideoPlanes& planes, int row,
                                bool (&dirty)[kColumns]) {
  // The differing bits of every strip are ORed together column by column, without a branch
  // per byte, so the compiler can do it a vector at a time; a strip equal to its copy is
  // passed over with one memcmp.
  std::uint8_t diff[kColumns] = {};
  std::uint8_t* kept = slot(slot_of_[static_cast<std::size_t>(row)]);
  for (int p = 0; p < 3; ++p) {
    for (int line = 0; line < kLines; ++line, kept += kColumns) {
      const std::uint8_t* now = planes[p] + row * kRowBytes + line * kLineBytes;
      if (std::memcmp(now, kept, kColumns) == 0) continue;
      for (int col = 0; col < kColumns; ++col) diff[col] |= now[col] ^ kept[col];
      std::memcpy(kept, now, kColumns);
    }
  }
  for (int col = 0; col < kColumns; ++col) dirty[col] = dirty[col] || diff[col] != 0;
}

void ScreenChanges::decode_row(const console::VideoPlanes& planes, int row,
                               const bool (&dirty)[kColumns], bool every) {
  for (int col = 0; col < kColumns; ++col) {
    if (!dirty[col] && !every) continue;
    const console::Cell cell = reader_.decode_cell(planes, row, col);
    ++decoded_;
    const int index = row * kColumns + col;
    if (!(cell == cells_[static_cast<std::size_t>(index)])) changed_.push_back(index);
    cells_[static_cast<std::size_t>(index)] = cell;
  }
}

// 1. Each stored row that differs from its own copy but equals the copy of the row above or
//    below takes it, unless a row that stays as it was keeps that copy.
// 2. Such a row's cells are that row's cells as they were; the rows whose copy was given away
//    get the copies left over, and are decoded whole.
void ScreenChanges::take_moved_rows(const console::VideoPlanes& planes, std::uint32_t rows,
                                    std::array<bool, kRows>& done, std::array<bool, kRows>& redo,
                                    std::array<int, kRows>& moved_from) {
  // 1.
  std::array<int, kRows> source;
  bool moved = false;
  for (int r = 0; r < kRows; ++r) {
    source[static_cast<std::size_t>(r)] = -1;
    if (!(rows >> r & 1u)) {
      done[static_cast<std::size_t>(r)] = true;
      continue;
    }
    if (row_matches(planes, r, slot_of_[static_cast<std::size_t>(r)])) {
      done[static_cast<std::size_t>(r)] = true;
      continue;
    }
    for (int from : {r + 1, r - 1}) {
      if (from < 0 || from >= kRows) continue;
      if (!row_matches(planes, r, slot_of_[static_cast<std::size_t>(from)])) continue;
      source[static_cast<std::size_t>(r)] = from;
      moved = true;
      break;
    }
  }
  if (!moved) return;
  // 2.
  const std::array<int, kRows> old_slot = slot_of_;
  before_ = cells_;
  std::array<bool, kRows> claimed{};
  for (int r = 0; r < kRows; ++r)
    if (done[static_cast<std::size_t>(r)])
      claimed[static_cast<std::size_t>(old_slot[static_cast<std::size_t>(r)])] = true;
  for (int r = 0; r < kRows; ++r) {
    const int from = source[static_cast<std::size_t>(r)];
    if (from < 0) continue;
    const int s = old_slot[static_cast<std::size_t>(from)];
    if (claimed[static_cast<std::size_t>(s)]) continue;
    claimed[static_cast<std::size_t>(s)] = true;
    slot_of_[static_cast<std::size_t>(r)] = s;
    done[static_cast<std::size_t>(r)] = true;
    moved_from[static_cast<std::size_t>(r)] = from;
  }
  int free_slot = 0;
  for (int r = 0; r < kRows; ++r) {
    if (done[static_cast<std::size_t>(r)]) continue;
    if (!claimed[static_cast<std::size_t>(old_slot[static_cast<std::size_t>(r)])]) {
      claimed[static_cast<std::size_t>(old_slot[static_cast<std::size_t>(r)])] = true;
      continue;  // keeps its own copy
    }
    while (claimed[static_cast<std::size_t>(free_slot)]) ++free_slot;
    claimed[static_cast<std::size_t>(free_slot)] = true;
    slot_of_[static_cast<std::size_t>(r)] = free_slot;
    redo[static_cast<std::size_t>(r)] = true;
  }
}

// 1. Nothing stored since the last update (same generation): nothing changed.
// 2. Rows that moved take the copy and cells of the row they came from.
// 3. The other rows that stores reached: compare each plane's ten strips of 80 bytes with the
//    copy; note the columns that differ and decode them; list the cells whose code or colours
//    differ from before. A row given another row's copy is taken and decoded whole.
const std::vector<int>& ScreenChanges::update(platform::VideoMemory& video, bool all) {
  changed_.clear();
  decoded_ = 0;
  if (!all && primed_ && video.generation() == generation_) return changed_;
  const console::VideoPlanes planes = video.planes();
  const bool everything = all || !primed_;
  const std::uint32_t rows = everything ? ~0u : video.take_dirty_rows();
  if (everything) video.take_dirty_rows();
  std::array<bool, kRows> done{}, redo{};
  std::array<int, kRows> moved_from;
  moved_from.fill(-1);
  // 2.
  if (!everything) take_moved_rows(planes, rows, done, redo, moved_from);
  // 3.
  for (int r = 0; r < kRows; ++r) {
    if (const int from = moved_from[static_cast<std::size_t>(r)]; from >= 0) {
      for (int col = 0; col < kColumns; ++col) {
        const int index = r * kColumns + col;
        const console::Cell cell = before_[static_cast<std::size_t>(from * kColumns + col)];
        if (!(cell == cells_[static_cast<std::size_t>(index)])) changed_.push_back(index);
        cells_[static_cast<std::size_t>(index)] = cell;
      }
      continue;
    }
    if (done[static_cast<std::size_t>(r)]) continue;
    bool dirty[kColumns] = {};
    const bool whole = everything || redo[static_cast<std::size_t>(r)];
    if (whole)
      take_row(planes, r, slot_of_[static_cast<std::size_t>(r)]);
    else
      compare_row(planes, r, dirty);
    decode_row(planes, r, dirty, whole);
  }
  if (everything) {
    changed_.clear();  // every cell is listed
    for (int i = 0; i < console::ScreenReader::kCells; ++i) changed_.push_back(i);
  }
  generation_ = video.generation();
  primed_ = true;
  return changed_;
}

}  // namespace host
