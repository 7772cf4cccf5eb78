// Which character cells of the screen changed, found cheaply: a copy of the bytes that make up
// each cell (the nine shown scan lines of every plane and the code byte the glyph writer keeps
// below them) is compared row strip by row strip with video memory, and only the cells whose
// bytes differ are decoded again.
#pragma once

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

  // Marks the columns of row whose bytes differ from the copy, and updates the copy.
  void compare_row(const console::VideoPlanes& planes, int row, bool (&dirty)[kColumns]);

  const console::ScreenReader& reader_;
  std::vector<std::uint8_t> copy_;  // [plane][row][line][column]
  ScreenCells cells_{};
  std::vector<int> changed_;
  std::uint64_t generation_ = 0;
  bool primed_ = false;  // the copy holds video memory as of generation_
  int decoded_ = 0;
};

}  // namespace host
