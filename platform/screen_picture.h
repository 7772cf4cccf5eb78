// What the screen looks like: the three planes as colour numbers, pixel for pixel. The
// picture of --png and the window's are both made here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen_geometry.h"
#include "platform/video_memory.h"

namespace platform {

// 640 by 225 colour numbers 0..7, row by row (each character row is kCellLines scan lines).
inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureLines = kScreenRows * kCellLines;

// The eight colours as red, green, blue: 0 black, 1 blue, 2 red, 3 magenta, 4 green, 5 cyan,
// 6 yellow, 7 white.
inline constexpr std::array<std::array<std::uint8_t, 3>, 8> kPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xFF},
    {0xFF, 0x00, 0x00},
    {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0x00},
    {0x00, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00},
    {0xFF, 0xFF, 0xFF},
}};

// The whole picture.
std::vector<std::uint8_t> screen_pixels(const VideoMemory& video);

// The kCellLines scan lines of character row row (0 to 24) into out, kPictureWidth colour
// numbers a line. Only that row's deferred glyphs are stored first.
void row_pixels(const VideoMemory& video, int row, std::uint8_t* out);

}  // namespace platform
