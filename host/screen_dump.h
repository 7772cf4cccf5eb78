// The screen written out: as text (the screen text format) and as a PNG picture of video
// memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_reader.h"
#include "platform/video_memory.h"

namespace host {

// The screen text format: 25 lines of the decoded cells as UTF-8, trailing blanks removed,
// each ending in a line feed.
std::string screen_text(const platform::VideoMemory& video, const console::ScreenReader& reader);

// The picture: 640 by 225 colour numbers 0..7, row by row (each character row is 9 scan lines).
inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureLines = 225;
std::vector<std::uint8_t> screen_pixels(const platform::VideoMemory& video);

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

// Write the text, or the picture (640 by 450: every scan line twice) with libpng. Each returns
// "" on success, else what went wrong.
std::string write_text_file(const std::string& path, std::string_view text);
std::string write_png(const std::string& path, const platform::VideoMemory& video);

}  // namespace host
