// Reading the screen back: each character cell's code and colours, decoded from the three
// bit planes of video memory and the console's font. Used by the host program to show the
// screen and by tests.
#pragma once

#include <array>
#include <cstdint>

#include "console/font.h"
#include "platform/screen_geometry.h"
#include "platform/video_memory.h"

namespace console {

// What a character cell shows: its code and its foreground and background colours (0..7).
struct Cell {
  std::uint8_t code = 0x20;
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

// The three planes of video memory (colour bits 0, 1 and 2), 64 KiB each.
using VideoPlanes = std::array<const std::uint8_t*, 3>;

class ScreenReader {
 public:
  static constexpr int kRows = platform::kScreenRows;
  static constexpr int kColumns = platform::kScreenColumns;
  static constexpr int kCells = kRows * kColumns;

  // Builds the reverse index of the font (glyph bitmap to code) once.
  explicit ScreenReader(const GlyphTable& font = glyph_table);

  // Decodes the cell at row 0..24, column 0..79. The pixels decide: each plane of a drawn cell
  // holds all 0, all 1, the glyph G or its inverse. The code byte that the glyph writer left in
  // the cell picks between codes that fit the pixels equally. A cell of one colour is a blank
  // (0x20, fg 7, bg that colour) unless that code byte names the full block (then: the block,
  // fg that colour, bg 0); a cell that matches no glyph reads as a blank in its most frequent
  // colour. Allocates nothing.
  Cell decode_cell(const VideoPlanes& planes, int row, int col) const;
  // Decodes all 2000 cells, row by row.
  void decode_screen(const VideoPlanes& planes, std::array<Cell, kCells>& out) const;
  // What decode_cell gives for a cell whose bytes are those the form describes, drawn with
  // this reader's font (font()). form is not kNoForm.
  Cell decode_form(platform::CellForm form) const;
  const std::uint8_t* font() const { return font_; }

  // The nine pixel lines of one plane of a cell: lines 0..7 packed into one word (line k in
  // byte k), line 8 apart.
  struct Bitmap {
    std::uint64_t lines = 0;
    std::uint8_t last = 0;
    bool operator==(const Bitmap&) const = default;
  };

 private:
  struct Slot {
    Bitmap bitmap;
    std::int16_t code = -1;  // -1: empty
  };
  static constexpr int kSlotBits = 9;  // 512 slots for at most 256 glyphs
  static constexpr int kSlots = 1 << kSlotBits;

  struct Match {
    int code;      // -1: no glyph fits
    bool swapped;  // the glyph is the inverse of the plane pattern: fg and bg roles swap
  };

  // The decoding of a cell from its three planes' bitmaps and its code byte.
  Cell decode_bitmaps(const Bitmap& b0, const Bitmap& b1, const Bitmap& b2,
                      std::uint8_t hint) const;
  static int slot_of(const Bitmap& bitmap);
  void insert(const Bitmap& bitmap, std::uint8_t code);
  int find(const Bitmap& bitmap) const;  // the lowest code drawn as bitmap, or -1
  inline Match match_glyph(const Bitmap& g, std::uint8_t hint) const;  // inline: per cell
  Cell decode_solid(unsigned ones, std::uint8_t hint) const;
  static Cell decode_unmatched(const std::array<Bitmap, 3>& plane);

  const std::uint8_t* font_;
  std::array<Bitmap, 256> glyphs_;
  std::array<Slot, kSlots> index_;
};

// Every cell of the screen, row by row.
using ScreenCells = std::array<Cell, ScreenReader::kCells>;

}  // namespace console
