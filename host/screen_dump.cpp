#include "host/screen_dump.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/code_page.h"
#include "platform/screen_geometry.h"

namespace host {

std::string screen_text(const platform::VideoMemory& video, const console::ScreenReader& reader) {
  console::ScreenCells cells;
  reader.decode_screen(video.planes(), cells);
  return console::screen_text(cells);
}

std::string write_text_file(const std::string& path, std::string_view text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path + ": " + std::strerror(errno);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int saved_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return path + ": " + std::strerror(written ? errno : saved_errno);
  return "";
}

std::string write_png(const std::string& path, const platform::VideoMemory& video) {
  const std::vector<std::uint8_t> pixels = screen_pixels(video);
  // Every scan line twice, so the picture keeps the screen's proportions.
  std::vector<std::uint8_t> doubled(pixels.size() * 2);
  for (int line = 0; line < kPictureLines; ++line)
    for (int copy = 0; copy < 2; ++copy)
      std::memcpy(&doubled[(2 * line + copy) * kPictureWidth], &pixels[line * kPictureWidth],
                  kPictureWidth);
  std::uint8_t colormap[8 * 3];
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) colormap[c * 3 + k] = kPalette[c][k];

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kPictureWidth;
  image.height = 2 * kPictureLines;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 8;
  if (!png_image_write_to_file(&image, path.c_str(), 0, doubled.data(), kPictureWidth, colormap)) {
    std::string why = path + ": " + image.message;
    png_image_free(&image);
    return why;
  }
  return "";
}

}  // namespace host
