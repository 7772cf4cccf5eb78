#include "console/screen_reader.h"

#include <bit>
#include <cstddef>
#include <utility>

namespace console {

namespace {

using Bitmap = ScreenReader::Bitmap;

constexpr int kRowBytes = platform::kRowBytes;
constexpr int kLineBytes = platform::kLineBytes;
constexpr int kCodeSlot = platform::kCodeLine;  // plane 2: the code last drawn in the cell
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kWhite = 7;

// Line k of the cell is at offset + k * 128. The nine loads are written out: this runs for
// every plane of every cell decoded.
template <std::size_t... K>
inline std::uint64_t read_lines(const std::uint8_t* at, std::index_sequence<K...>) {
  return ((static_cast<std::uint64_t>(at[K * kLineBytes]) << (8 * K)) | ...);
}

inline Bitmap read_bitmap(const std::uint8_t* plane, int offset) {
  const std::uint8_t* at = plane + offset;
  return {read_lines(at, std::make_index_sequence<8>()), at[8 * kLineBytes]};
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

// All-0 or all-1: every bit equal to bit 0.
inline bool solid(const Bitmap& b) {
  const std::uint64_t every = 0 - std::uint64_t{b.last & 1u};
  return ((b.lines ^ every) | static_cast<std::uint8_t>(b.last ^ every)) == 0;
}

// What one plane (solid or not, as b_is_solid says) gives a cell drawn with the glyph g: its
// bit of the foreground (its value where g is set) and of the background (where g is clear),
// and whether the plane is all-0, all-1, g or ~g, the only planes that a glyph in two colours
// can leave.
struct PlaneColours {
  unsigned fg, bg;
  bool fits;
};
inline PlaneColours colours_of(const Bitmap& b, bool b_is_solid, const Bitmap& g) {
  if (b_is_solid) return {b.last & 1u, b.last & 1u, true};
  const Bitmap d{b.lines ^ g.lines, static_cast<std::uint8_t>(b.last ^ g.last)};
  const unsigned inverted = d.last & 1u;  // d is all-0 for g, all-1 for ~g
  return {inverted ^ 1u, inverted, solid(d)};
}

// A cell's code, foreground and background in bits 0..7, 8..15 and 16..23 of one word.
using PackedCell = std::uint32_t;

constexpr PackedCell pack(unsigned code, unsigned fg, unsigned bg) {
  return (code & 0xFFu) | (fg & 0xFFu) << 8 | (bg & 0xFFu) << 16;
}
constexpr PackedCell pack(const Cell& cell) {
  return pack(cell.code, cell.fg, cell.bg);
}
// Out of line on purpose: inlined, the compiler splits the word into three bytes and builds
// the cell from them on the stack, and reading it back from there stalls.
[[gnu::noinline]] Cell unpack(PackedCell cell) {
  return {static_cast<std::uint8_t>(cell), static_cast<std::uint8_t>(cell >> 8),
          static_cast<std::uint8_t>(cell >> 16)};
}

}  // namespace

ScreenReader::ScreenReader(const GlyphTable& font) : font_(font.data()) {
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
inline ScreenReader::Match ScreenReader::match_glyph(const Bitmap& g, std::uint8_t hint) const {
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
// 2. G is the first plane that is neither all-0 nor all-1. With no G the cell is solid.
// 3. A plane's foreground bit is its value where G is set, its background bit its value where
//    G is clear; the plane must then be exactly what those two bits make of G (all-0, G, ~G
//    or all-1), else nothing matches.
// 4. The code: the code byte if its glyph is G or ~G, else the code drawn as G, else the code
//    drawn as ~G. A match on ~G swaps foreground and background.
Cell ScreenReader::decode_cell(const VideoPlanes& planes, int row, int col) const {
  // The bitmaps are named, not indexed, and the cell is carried packed in one word until it is
  // returned: both keep the work in registers, where a round trip through memory would cost
  // more than the decoding itself.
  const int offset = row * kRowBytes + col;
  return decode_bitmaps(read_bitmap(planes[0], offset), read_bitmap(planes[1], offset),
                        read_bitmap(planes[2], offset), planes[2][offset + kCodeSlot * kLineBytes]);
}

Cell ScreenReader::decode_form(platform::CellForm form) const {
  const Bitmap& g = glyphs_[platform::form_code(form)];
  auto plane = [&](int p) -> Bitmap {
    switch (platform::form_fill(form, p)) {
      case platform::kPlaneClear:
        return {};
      case platform::kPlaneSet:
        return inverse(Bitmap{});
      case platform::kPlaneGlyph:
        return g;
      case platform::kPlaneInverse:
        return inverse(g);
    }
    return {};
  };
  return decode_bitmaps(plane(0), plane(1), plane(2), platform::form_code_byte(form));
}

[[gnu::always_inline]] inline Cell ScreenReader::decode_bitmaps(const Bitmap& b0, const Bitmap& b1,
                                                                const Bitmap& b2,
                                                                std::uint8_t hint) const {
  // Three equal planes (white on black, black on white, white or black: most of the
  // editor's screen) need the work of one.
  const bool same_planes = b0 == b1 && b1 == b2;

  // 2.
  const bool solid0 = solid(b0);
  const bool solid1 = same_planes ? solid0 : solid(b1);
  const bool solid2 = same_planes ? solid0 : solid(b2);
  if (solid0 && solid1 && solid2) {
    const unsigned ones = (b0.last & 1u) | (b1.last & 1u) << 1 | (b2.last & 1u) << 2;
    return unpack(pack(decode_solid(ones, hint)));
  }
  const Bitmap g = !solid0 ? b0 : !solid1 ? b1 : b2;
  // 3.
  const PlaneColours c0 = colours_of(b0, solid0, g);
  const PlaneColours c1 = same_planes ? c0 : colours_of(b1, solid1, g);
  const PlaneColours c2 = same_planes ? c0 : colours_of(b2, solid2, g);
  unsigned fg = c0.fg | c1.fg << 1 | c2.fg << 2;
  unsigned bg = c0.bg | c1.bg << 1 | c2.bg << 2;
  // 4.
  const Match match = c0.fits && c1.fits && c2.fits ? match_glyph(g, hint) : Match{-1, false};
  PackedCell cell;
  if (match.code < 0) {
    cell = pack(decode_unmatched({b0, b1, b2}));
  } else {
    if (match.swapped) std::swap(fg, bg);
    cell = pack(static_cast<unsigned>(match.code), fg, bg);
  }
  return unpack(cell);
}

void ScreenReader::decode_screen(const VideoPlanes& planes, std::array<Cell, kCells>& out) const {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      // Through a word, field by field: a copy of the three bytes as a whole would make a
      // round trip through memory.
      const PackedCell cell = pack(decode_cell(planes, row, col));
      Cell& to = out[row * kColumns + col];
      to.code = static_cast<std::uint8_t>(cell);
      to.fg = static_cast<std::uint8_t>(cell >> 8);
      to.bg = static_cast<std::uint8_t>(cell >> 16);
    }
  }
}

}  // namespace console
