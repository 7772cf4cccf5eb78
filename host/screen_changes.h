// Which character cells of the screen changed, found cheaply: a copy of the bytes that make up
// each cell (the nine shown scan lines of every plane and the code byte the glyph writer keeps
// below them) is compared row strip by row strip with video memory, and only the cells whose
// bytes differ are decoded again. A row whose bytes are now those another row had (the
// program redraws the text rows after each scroll) takes that row's copy and cells whole,
// without decoding.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen_reader.h"
#include "host/screen_dump.h"
#include "platform/video_memory.h"

namespace host {

class ScreenChanges {
 public:
  explicit ScreenChanges(const console::ScreenReader& reader);

  // Brings the decoded cells up to date with video memory and returns the indices (row * 80 +
  // column, ascending) of the cells that now show something else than before. With all, every
  // cell is decoded and listed. The list stays valid until the next call.
  const std::vector<int>& update(platform::VideoMemory& video, bool all = false);

  // What each cell shows as of the last update (blanks before the first).
  const ScreenCells& cells() const { return cells_; }
  // How many cells the last update decoded.
  int decoded() const { return decoded_; }

 private:
  static constexpr int kLines = 10;  // scan lines 0..8 and the code byte's slot
  static constexpr int kColumns = console::ScreenReader::kColumns;
  static constexpr int kRows = console::ScreenReader::kRows;
  static constexpr int kSlotBytes = 3 * kLines * kColumns;  // one row's copy: [plane][line][col]

  std::uint8_t* slot(int index) { return &copy_[static_cast<std::size_t>(index) * kSlotBytes]; }
  // Whether video row row holds exactly the bytes of the copy in slot index.
  bool row_matches(const console::VideoPlanes& planes, int row, int index);
  // Copies video row row into slot index.
  void take_row(const console::VideoPlanes& planes, int row, int index);
  // Marks the columns of row whose bytes differ from its copy, and updates the copy.
  void compare_row(const console::VideoPlanes& planes, int row, bool (&dirty)[kColumns]);
  // Decodes the marked columns of row (all of them with every) and lists the changed cells.
  void decode_row(const console::VideoPlanes& planes, int row, const bool (&dirty)[kColumns],
                  bool every);
  // Rows that now hold what a neighbour held take its copy; moved_from names the neighbour,
  // whose cells as they were (before_) are theirs. Leaves in done the rows that need no look;
  // the others are to be compared (their own copy; in redo the rows given another row's copy,
  // which are taken and decoded whole).
  void take_moved_rows(const console::VideoPlanes& planes, std::uint32_t rows,
                       std::array<bool, kRows>& done, std::array<bool, kRows>& redo,
                       std::array<int, kRows>& moved_from);

  const console::ScreenReader& reader_;
  std::vector<std::uint8_t> copy_;  // kRows slots of kSlotBytes
  std::array<int, kRows> slot_of_;  // the slot holding each row's copy
  ScreenCells cells_{};
  ScreenCells before_{};  // the cells as they were, while rows move
  std::vector<int> changed_;
  std::uint64_t generation_ = 0;
  bool primed_ = false;  // the copy holds video memory as of generation_
  int decoded_ = 0;
};

}  // namespace host
