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

// The picture as a PNG file (640 by 450: every scan line twice), made with libpng; "" with
// error set when that failed.
std::string png_file(const platform::VideoMemory& video, std::string& error);

// What became of a dump.
struct DumpWrite {
  std::string error;  // "" when it was written whole, else what went wrong, naming the file
  int signal = 0;     // a stop signal taken while a slow reader was awaited (error says so)
};

// Writes bytes to the file at path, replacing what it held. A regular file, or a new one, gets
// them through platform::FileReplacement: a temporary file beside it, renamed over it once
// written whole (a link is written through; where a rename would not keep the file, in place
// with its old bytes kept safe), so that it never holds half of them. Anything else (a
// terminal, a pipe, a path through /dev or /proc such as /dev/stdout) is opened as it is and
// never blocks: a FIFO that no process reads is an error at once, and while a reader takes the
// bytes slowly the stop signals that the run holds blocked (SIGTERM and the like, taken through
// a signal descriptor) are heard.
DumpWrite write_dump(const std::string& path, std::string_view bytes,
                     const std::vector<std::string>& fallback_folders);

}  // namespace host
