// The three bit planes of the screen and the video control port 0xD8.
//
// Plane 0 (segment 0xC000) holds bit 0 of each pixel's colour (blue), plane 1 (0xD000) bit 1
// (red), plane 2 (0xE000) bit 2 (green); the layout of the cells is in screen_geometry.h.
//
// Port 0xD8: while its bit 4, 5 or 6 is clear, a store into video memory goes also into plane
// 0, 1 or 2 respectively (simultaneous write). With all three set a store reaches only the
// plane it addresses. The other bits are kept and read back and change nothing.
//
// Glyphs are drawn through draw_glyphs (glyph_cells.h), which keeps every byte as the glyph
// writer's stores would leave it; all other access goes through the operations below. For a
// front end: a count of changes, the character rows changed since it last looked, and the
// forms of the cells that glyphs left in one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/glyph_cells.h"
#include "platform/screen_geometry.h"

namespace platform {

class VideoMemory {
 public:
  VideoMemory();
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

  // A store through the bus: reaches the addressed plane and every plane whose enable bit in
  // port 0xD8 is clear. A segment that is not video memory stores nothing.
  void store(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    const unsigned reach = planes_reached(segment, control_);
    if (reach == 0) return;
    ++generation_;
    dirty_rows_ |= 1u << (offset >> 11);
    cells_.before_write(offset, 1);
    for (int p = 0; p < 3; ++p)
      if (reach >> p & 1u) planes_[static_cast<std::size_t>(p)][offset] = value;
  }
  // The byte of the addressed plane; 0 for a segment that is not video memory.
  std::uint8_t load(std::uint16_t segment, std::uint16_t offset) const {
    const int p = plane_of(segment);
    if (p < 0) return 0;
    cells_.before_read(offset, 1);
    return planes_[static_cast<std::size_t>(p)][offset];
  }
  // Block store of count bytes of value, and block move of count bytes within one segment
  // (overlap-safe), both obeying the simultaneous-write rule. Offsets wrap at 64 KiB.
  void fill(std::uint16_t segment, std::uint16_t offset, std::uint16_t count, std::uint8_t value);
  void move(std::uint16_t segment, std::uint16_t to, std::uint16_t from, std::uint16_t count);

  // Pixel lines 0 to 8 of columns first .. first + count - 1 of screen row row (first + count
  // at most 80), plane p filled with fill[p]: what a fill of each line of each plane, in turn,
  // leaves with port 0xD8 as it is, the count of changes included. Where the port lets each
  // store reach only its own plane, the glyphs still to be stored there have only the bytes that
  // the fills leave (their code and attribute lines) stored, and with fills of 0 or 0xFF the
  // cells keep forms (GlyphCells::before_glyph_lines).
  void fill_glyph_lines(std::uint8_t row, std::uint8_t first, std::uint8_t count,
                        const std::uint8_t (&fill)[3]);

  // Glyphs codes[0..count) of font, as the glyph writer draws them with the cursor at row and
  // column (see glyph_cells.h); port 0xD8 is left at style.entry, its value on entry.
  void draw_glyphs(std::uint8_t row, std::uint8_t column, const std::uint8_t* codes,
                   std::size_t count, const GlyphStyle& style, const std::uint8_t* font) {
    const GlyphCells::Drawn drawn = cells_.draw_glyphs(row, column, codes, count, style, font);
    generation_ += drawn.stores;
    dirty_rows_ |= drawn.rows;
    control_ = style.entry;
  }

  // Port 0xD8 as the CPU sees it.
  std::uint8_t control() const { return control_; }
  void set_control(std::uint8_t value) { control_ = value; }

  // Direct access for screen read-back and tests (no port rule). Writable access forgets
  // every cell's form: what is stored through it is not known.
  std::uint8_t* plane(int index) {
    cells_.forget_all();
    return planes_[static_cast<std::size_t>(index)].data();
  }
  const std::uint8_t* plane(int index) const {
    cells_.store_all();
    return planes_[static_cast<std::size_t>(index)].data();
  }
  std::array<const std::uint8_t*, 3> planes() const {
    cells_.store_all();
    return planes_as_stored();
  }
  // The planes as they are, right for every cell that has no form: for a front end that
  // reads the others by their forms.
  std::array<const std::uint8_t*, 3> planes_as_stored() const {
    return {planes_[0].data(), planes_[1].data(), planes_[2].data()};
  }

  // The forms of the screen's cells (row * 80 + column; kNoForm where not known), noted with
  // the font forms_font().
  static constexpr int kFormRows = kScreenRows;
  static constexpr int kFormColumns = kScreenColumns;
  const GlyphCells& glyph_cells() const { return cells_; }
  const CellForm* forms() const { return cells_.forms(); }
  const std::uint8_t* forms_font() const { return cells_.font(); }

  // Bumped by every store, fill and move (and by each pass and byte of a glyph drawn), so a
  // front end can tell the screen changed.
  std::uint64_t generation() const { return generation_; }
  // The character rows (2048-byte blocks, bit n for offsets n*2048 .. n*2048+2047) that any
  // change reached since the last call; the call clears them.
  std::uint32_t take_dirty_rows() {
    const std::uint32_t rows = dirty_rows_;
    dirty_rows_ = 0;
    return rows;
  }

 private:
  PlaneBytes planes_;
  std::uint8_t control_ = 0x70;  // power-on: each store reaches only its own plane
  std::uint64_t generation_ = 0;
  std::uint32_t dirty_rows_ = ~0u;
  GlyphCells cells_{planes_};
};

}  // namespace platform
