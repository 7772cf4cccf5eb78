/*
 * Keeps the picture twice, as colour numbers and as pixels, and puts the cursor into the pixels
 * alone. Drawing a row again from its colour numbers therefore erases the cursor without reading
 * the planes.
 */
#include "window/window_screen.h"

namespace window {

namespace {

using platform::kCellLines;
using platform::kPictureLines;
using platform::kPictureWidth;
using platform::kScreenColumns;
using platform::kScreenRows;

constexpr int kCellWidth = kPictureWidth / kScreenColumns;
// One bit for each row: 25 rows give 0x1FFFFFF. The row count must stay below 32 for the shift to
// be valid.
constexpr std::uint32_t kAllRows = (1u << kScreenRows) - 1;

}  // namespace

std::uint32_t argb(int colour) {
  const auto& c = platform::kPalette[static_cast<std::size_t>(colour & 7)];
  return 0xFF000000u | std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
}

WindowScreen::WindowScreen()
    : colours_(kPictureWidth * kPictureLines), frame_(kPictureWidth * kPictureLines) {}

// 1. Take the rows video memory changed (all of them when the frame is stale) and read them.
// 2. A row read again has lost the cursor; so has the cursor's old row when it moved.
// 3. Draw the cursor where the ROM shows it.
std::uint32_t WindowScreen::update(platform::VideoMemory& video, const platform::RomConsole& rom) {
  // The dirty rows are taken even when the frame is stale, since the full read covers them and
  // they need not be reported again.
  std::uint32_t rows = video.take_dirty_rows() & kAllRows;
  if (stale_) rows = kAllRows;
  stale_ = false;
  // Row -1 stands for no cursor, and stays when the ROM's position lies off the screen.
  Cursor now;
  if (rom.shown_row() < kScreenRows && rom.shown_column() < kScreenColumns) {
    now.row = rom.shown_row();
    now.column = rom.shown_column();
    now.shape = rom.cursor_shape();
  }
  const bool cursor_moved = !(now == cursor_);
  for (int row = 0; row < kScreenRows; ++row) {
    if (!(rows >> row & 1u)) continue;
    platform::row_pixels(video, row,
                         &colours_[static_cast<std::size_t>(row) * kCellLines * kPictureWidth]);
    draw_row(row);
    ++rows_read_;
  }
  // This must come before the new cursor is drawn: when a block becomes an underline in the same
  // cell, the upper lines would otherwise stay inverted. A move from row 3 to row 5 with nothing
  // else changed returns 0x28.
  if (cursor_moved && cursor_.row >= 0 && !(rows >> cursor_.row & 1u)) {
    draw_row(cursor_.row);
    rows |= 1u << cursor_.row;
  }
  if (cursor_moved || (now.row >= 0 && rows >> now.row & 1u)) {
    cursor_ = now;
    draw_cursor();
    if (now.row >= 0) rows |= 1u << now.row;
  }
  return rows;
}

void WindowScreen::draw_row(int row) {
  const std::size_t first = static_cast<std::size_t>(row) * kCellLines * kPictureWidth;
  for (std::size_t i = first; i < first + kCellLines * kPictureWidth; ++i)
    frame_[i] = argb(colours_[i]);
}

void WindowScreen::draw_cursor() {
  if (cursor_.row < 0) return;
  const int first_line = cursor_.shape == platform::CursorShape::block ? 0 : kCellLines - 1;
  for (int line = first_line; line < kCellLines; ++line) {
    const std::size_t at =
        static_cast<std::size_t>(cursor_.row * kCellLines + line) * kPictureWidth +
        static_cast<std::size_t>(cursor_.column * kCellWidth);
    // Inverts the stored colour, not the pixel, so drawing the cursor twice does not undo it;
    // colour 2 shows as 5.
    for (int x = 0; x < kCellWidth; ++x) frame_[at + x] = argb(colours_[at + x] ^ 7);
  }
}

}  // namespace window
