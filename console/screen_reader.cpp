#include "console/screen_reader.h"

#include <bit>
#include <utility>

namespace console {

namespace {

using Bitmap = ScreenReader::Bitmap;

constexpr int kRowBytes = 2048;  // one character row: 16 scan-line slots
constexpr int kLineBytes = 128;  // one scan line
constexpr int kCodeSlot = 9;     // slot of plane 2 holding the code last drawn in the cell
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kWhite = 7;

Bitmap read_bitmap(const std::uint8_t* plane, int offset) {
  std::uint64_t lines = 0;
  for (int k = 0; k < 8; ++k)
    lines |= static_cast<std::uint64_t>(plane[offset + k * kLineBytes]) << (8 * k);
  return {lines, plane[offset + 8 * kLineBytes]};
}

Bitmap glyph_bitmap(const GlyphTable& font, int code) {
  std::uint64_t lines = 0;
  for (int k = 0; k < 8; ++k)
    lines |= static_cast<std::uint64_t>(font[code * kGlyphLines + k]) << (8 * k);
  return {lines, font[code * kGlyphLines + 8]};
}

Bitmap inverse(const Bitmap& b) {
  return {~b.lines, static_cast<std::uint8_t>(~b.last)};
}
bool all_clear(const Bitmap& b) {
  return b.lines == 0 && b.last == 0;
}
bool all_set(const Bitmap& b) {
  return b.lines == ~std::uint64_t{0} && b.last == 0xFF;
}

}  // namespace

ScreenReader::ScreenReader(const GlyphTable& font) {
  for (int code = 0; code < 256; ++code) {
    glyphs_[code] = glyph_bitmap(font, code);
    // Solid glyphs never reach the index: solid cells are decoded apart.
    if (!all_clear(glyphs_[code]) && !all_set(glyphs_[code]))
      insert(glyphs_[code], static_cast<std::uint8_t>(code));
  }
}

int ScreenReader::slot_of(const Bitmap& bitmap) {
  std::uint64_t x = bitmap.lines ^ (std::uint64_t{bitmap.last} * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  return static_cast<int>(x >> (64 - kSlotBits));
}

void ScreenReader::insert(const Bitmap& bitmap, std::uint8_t code) {
  for (int slot = slot_of(bitmap);; slot = (slot + 1) & (kSlots - 1)) {
    if (index_[slot].code < 0) {
      index_[slot] = {bitmap, code};
      return;
    }
    if (index_[slot].bitmap == bitmap) return;  // keep the lower code of identical glyphs
  }
}

int ScreenReader::find(const Bitmap& bitmap) const {
  for (int slot = slot_of(bitmap);; slot = (slot + 1) & (kSlots - 1)) {
    if (index_[slot].code < 0) return -1;
    if (index_[slot].bitmap == bitmap) return index_[slot].code;
  }
}

// The code byte wins when its glyph is g or ~g; otherwise the code drawn as g, then the one
// drawn as ~g.
ScreenReader::Match ScreenReader::match_glyph(const Bitmap& g, std::uint8_t hint) const {
  const Bitmap not_g = inverse(g);
  if (glyphs_[hint] == g) return {hint, false};
  if (glyphs_[hint] == not_g) return {hint, true};
  if (int code = find(g); code >= 0) return {code, false};
  return {find(not_g), true};
}

// Every plane solid: the cell shows one colour. It is a blank (0x20) in that colour, whatever
// blank code was drawn there or whatever the code byte says after a fill, unless the code
// byte names a glyph whose pixels are all set: the full block in that colour.
Cell ScreenReader::decode_solid(unsigned ones, std::uint8_t hint) const {
  const auto colour = static_cast<std::uint8_t>(ones);
  if (all_set(glyphs_[hint])) return {hint, colour, 0};
  return {kBlank, kWhite, colour};
}

// Pixels that no glyph explains: a blank in the colour that most pixels have (the lower colour
// on a tie).
Cell ScreenReader::decode_unmatched(const std::array<Bitmap, 3>& plane) {
  int best_colour = 0;
  int best_count = -1;
  for (int colour = 0; colour < 8; ++colour) {
    Bitmap match{~std::uint64_t{0}, 0xFF};
    for (int p = 0; p < 3; ++p) {
      const Bitmap bits = (colour >> p & 1) ? plane[p] : inverse(plane[p]);
      match.lines &= bits.lines;
      match.last &= bits.last;
    }
    const int count = std::popcount(match.lines) + std::popcount(match.last);
    if (count > best_count) {
      best_count = count;
      best_colour = colour;
    }
  }
  return {kBlank, kWhite, static_cast<std::uint8_t>(best_colour)};
}

// 1. Read the nine lines of each plane and the cell's code byte.
// 2. Note the all-1 planes; G is the first plane that is neither all-0 nor all-1. With no G
//    the cell is solid.
// 3. Every other plane that is not solid must be G or its inverse, else nothing matches.
// 4. The code: the code byte if its glyph is G or ~G, else the code drawn as G, else the code
//    drawn as ~G. A match on ~G swaps the roles of G and ~G planes.
// 5. fg = planes holding the glyph or all-1; bg = planes holding its inverse or all-1.
Cell ScreenReader::decode_cell(const VideoPlanes& planes, int row, int col) const {
  const int offset = row * kRowBytes + col;
  std::array<Bitmap, 3> plane;
  for (int p = 0; p < 3; ++p) plane[p] = read_bitmap(planes[p], offset);
  const std::uint8_t hint = planes[2][offset + kCodeSlot * kLineBytes];

  unsigned ones = 0;
  unsigned clear = 0;
  for (int p = 0; p < 3; ++p) {
    ones |= static_cast<unsigned>(all_set(plane[p])) << p;
    clear |= static_cast<unsigned>(all_clear(plane[p])) << p;
  }
  const unsigned patterned = 7u & ~(ones | clear);
  if (patterned == 0) return decode_solid(ones, hint);

  const Bitmap g = plane[std::countr_zero(patterned)];
  const Bitmap not_g = inverse(g);
  unsigned same = 0;
  unsigned opposite = 0;
  for (int p = 0; p < 3; ++p) {
    same |= static_cast<unsigned>(plane[p] == g) << p;
    opposite |= static_cast<unsigned>(plane[p] == not_g) << p;
  }
  if ((same | opposite) != patterned) return decode_unmatched(plane);

  const Match match = match_glyph(g, hint);
  if (match.code < 0) return decode_unmatched(plane);
  if (match.swapped) std::swap(same, opposite);
  return {static_cast<std::uint8_t>(match.code), static_cast<std::uint8_t>(same | ones),
          static_cast<std::uint8_t>(opposite | ones)};
}

void ScreenReader::decode_screen(const VideoPlanes& planes, std::array<Cell, kCells>& out) const {
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < kColumns; ++col)
      out[row * kColumns + col] = decode_cell(planes, row, col);
}

}  // namespace console
