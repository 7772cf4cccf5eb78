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
#include "platform/screen_picture.h"
#include "platform/video_memory.h"

namespace host {

// The screen text format: 25 lines of the decoded cells as UTF-8, trailing blanks removed,
// each ending in a line feed.
std::string screen_text(const platform::VideoMemory& video, const console::ScreenReader& reader);

// The picture (platform/screen_picture.h): 640 by 225 colour numbers 0..7, in kPalette.
using platform::kPalette;
using platform::kPictureLines;
using platform::kPictureWidth;
using platform::screen_pixels;

// Write the text, or the picture (640 by 450: every scan line twice) with libpng. Each returns
// "" on success, else what went wrong.
std::string write_text_file(const std::string& path, std::string_view text);
std::string write_png(const std::string& path, const platform::VideoMemory& video);

}  // namespace host
