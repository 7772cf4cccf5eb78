/*
 * Merges the three bit planes into one colour number per pixel, for the whole screen or one
 * character row; both paths share one scan-line decoder and differ in how many deferred glyphs
 * they have stored first.
 */
#include "platform/screen_picture.h"

namespace platform {

namespace {

// One scan line: eight pixels a byte, the most significant bit leftmost.
void line_pixels(const std::array<const std::uint8_t*, 3>& planes, int offset, std::uint8_t* out) {
  for (int byte = 0; byte < kScreenColumns; ++byte) {
    const std::uint8_t b0 = planes[0][offset + byte];
    const std::uint8_t b1 = planes[1][offset + byte];
    const std::uint8_t b2 = planes[2][offset + byte];
    // Plane p supplies bit p of the colour: bits 1, 0, 1 from planes 0, 1, 2 give 5, cyan.
    for (int bit = 7; bit >= 0; --bit)
      *out++ =
          static_cast<std::uint8_t>((b0 >> bit & 1) | (b1 >> bit & 1) << 1 | (b2 >> bit & 1) << 2);
  }
}

}  // namespace

std::vector<std::uint8_t> screen_pixels(const VideoMemory& video) {
  std::vector<std::uint8_t> pixels(kPictureWidth * kPictureLines);
  const auto planes = video.planes();
  for (int line = 0; line < kPictureLines; ++line)
    line_pixels(planes, line / kCellLines * kRowBytes + line % kCellLines * kLineBytes,
                &pixels[static_cast<std::size_t>(line) * kPictureWidth]);
  return pixels;
}

void row_pixels(const VideoMemory& video, int row, std::uint8_t* out) {
  // Must come before the decoding, since planes_as_stored() stores no deferred glyphs itself.
  video.glyph_cells().before_read(static_cast<std::uint16_t>(row * kRowBytes), kRowBytes);
  const auto planes = video.planes_as_stored();
  for (int line = 0; line < kCellLines; ++line)
    line_pixels(planes, row * kRowBytes + line * kLineBytes, out + line * kPictureWidth);
}

}  // namespace platform
