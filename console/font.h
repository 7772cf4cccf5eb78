// The console's font: 256 glyphs of 8 by 9 pixels in the code page 437 repertoire.
//
// Entry n starts at byte 9n; byte k of an entry is pixel line k of the cell, top line first;
// bit 7 is the leftmost pixel and a set bit is a pixel of the character's strokes. Letters sit
// on lines 0..7; line 8 holds only descenders and strokes that join the cell below. The table
// is generated at build time from console/glyphs.txt by tools/font_compiler.
#pragma once

#include <array>
#include <cstdint>

namespace console {

inline constexpr int kGlyphLines = 9;
using GlyphTable = std::array<std::uint8_t, 256 * kGlyphLines>;

extern const GlyphTable glyph_table;

}  // namespace console
