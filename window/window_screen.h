// What the window shows: the picture of video memory (platform/screen_picture.h, as --png
// draws it) in the machine's eight colours, with the cursor where the ROM console shows it and
// in its shape. Only the character rows that changed are read from the planes again.
//
// The cursor is drawn over its cell, the only one that may differ from the picture: a block
// inverts the colours of the cell's nine scan lines, an underline those of its last one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/rom_console.h"
#include "platform/screen_picture.h"
#include "platform/video_memory.h"

namespace window {

// A colour of kPalette as an SDL_PIXELFORMAT_ARGB8888 pixel.
std::uint32_t argb(int colour);

class WindowScreen {
 public:
  WindowScreen();

  // Brings the frame up to date: the rows video memory reports as changed since the last look
  // (VideoMemory::take_dirty_rows, which this consumes) are read again, and the cursor is put
  // where the ROM shows it. Returns the character rows of the frame that changed (bit n for
  // row n), 0 when it is as it was.
  std::uint32_t update(platform::VideoMemory& video, const platform::RomConsole& rom);
  // The next update draws every row again (the window lost what it showed).
  void invalidate() { stale_ = true; }

  // The frame, kPictureWidth by kPictureLines ARGB8888 pixels, row by row.
  const std::uint32_t* frame() const { return frame_.data(); }
  // How many character rows were read from the planes so far.
  int rows_read() const { return rows_read_; }

 private:
  struct Cursor {
    int row = -1, column = -1;
    platform::CursorShape shape = platform::CursorShape::block;
    bool operator==(const Cursor&) const = default;
  };
  void draw_row(int row);
  void draw_cursor();

  std::vector<std::uint8_t> colours_;  // the picture, colour numbers
  std::vector<std::uint32_t> frame_;   // the picture as pixels, with the cursor
  Cursor cursor_;                      // where the cursor is drawn in frame_
  bool stale_ = true;
  int rows_read_ = 0;
};

}  // namespace window
