// Glyphs drawn into video memory, and what front ends may know of the cells so drawn.
//
// draw_glyphs is the one way glyphs reach the planes (the ROM console and the console's glyph
// writer both draw through it). Its invariant: whatever reads the planes afterwards (a load, a
// fill or move, a view of the planes) finds, byte for byte, what the glyph writer's own stores
// would have left: for each glyph in turn the clear, set, inverse and glyph passes (each with
// port 0xD8 set to the pass's value, nine line stores into its segment reaching the planes the
// port enables), then the code and attribute bytes into plane 2 with the port at its low
// nibble (which reaches every plane), then the port back to its value on entry. The port
// writes themselves are the caller's to make where a port log should see them.
//
// A cell's form, while noted, says what the cell's nine lines in each plane and its code byte
// are; any other store into those bytes forgets it. A glyph that leaves each plane of a screen
// cell all 0, all 1, the glyph or its inverse notes the form and leaves the bytes to be stored
// when a read or a store first reaches them, so a front end that reads forms neither decodes
// those cells nor has their bytes stored. A fill of a cell's glyph lines with 0 or 0xFF in each
// plane notes a form too (before_glyph_lines).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/monitor_data.h"
#include "platform/screen_geometry.h"

namespace platform {

using PlaneBytes = std::array<std::array<std::uint8_t, kPlaneSize>, 3>;

// What one plane of a cell holds, in a cell form.
enum PlaneFill : unsigned { kPlaneClear = 0, kPlaneSet = 1, kPlaneGlyph = 2, kPlaneInverse = 3 };

// A cell form: bits 0-7 the glyph's code, bits 8-13 the PlaneFill of planes 0, 1 and 2 (two
// bits each), bits 16-23 the code byte, bit 31 set. kNoForm: the bytes are not known this way.
using CellForm = std::uint32_t;
inline constexpr CellForm kNoForm = 0;
constexpr CellForm cell_form(std::uint8_t code, unsigned fills, std::uint8_t code_byte) {
  return 0x80000000u | code | (fills & 0x3Fu) << 8 | CellForm{code_byte} << 16;
}
constexpr std::uint8_t form_code(CellForm form) {
  return static_cast<std::uint8_t>(form);
}
constexpr PlaneFill form_fill(CellForm form, int plane) {
  return static_cast<PlaneFill>(form >> (8 + 2 * plane) & 3u);
}
constexpr std::uint8_t form_code_byte(CellForm form) {
  return static_cast<std::uint8_t>(form >> 16);
}

// One pass of the glyph writer: whether it runs (its descriptor's port value is not 0x70 and,
// for the clear and set passes, the skip flag is zero), the value it writes to port 0xD8 (the
// descriptor's port value OR the port's low nibble on entry) and the segment it stores to.
struct GlyphPass {
  bool runs = false;
  std::uint8_t port = 0;
  std::uint16_t segment = 0;
};

// What the glyph writer reads before it draws.
struct GlyphStyle {
  enum { kClear, kSet, kInverse, kGlyph };
  GlyphPass passes[4];     // in the order they run
  std::uint16_t mask = 0;  // glyph_mask: low byte XORed into even lines, high into odd
  // The attribute byte as stored: bit 7 of the mask's high byte ORed in.
  std::uint8_t attribute = 0;
  std::uint8_t entry = 0;  // port 0xD8 on entry
};

// The style as the glyph writer reads it from the monitor data (anything with read8 and read16
// at monitor offsets), with port 0xD8 holding entry.
template <class MonitorData>
GlyphStyle read_glyph_style(const MonitorData& md, std::uint8_t entry) {
  constexpr std::uint16_t kFields[4] = {monitor::kClearPass, monitor::kSetPass,
                                        monitor::kInversePass, monitor::kGlyphPass};
  constexpr std::uint8_t kSkipped = 0x70;
  GlyphStyle style;
  style.entry = entry;
  const bool skip = md.read8(monitor::kSkipFlag) != 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t port = md.read8(kFields[i]);
    style.passes[i] = {port != kSkipped && !(skip && i <= GlyphStyle::kSet),
                       static_cast<std::uint8_t>(port | (entry & 0x0F)),
                       md.read16(static_cast<std::uint16_t>(kFields[i] + 1))};
  }
  style.mask = md.read16(monitor::kGlyphMask);
  style.attribute =
      static_cast<std::uint8_t>(md.read8(monitor::kAttribute) | (style.mask >> 8 & 0x80));
  return style;
}

// The character rows (2048-byte blocks, bit n for offsets n*2048 .. n*2048+2047) that count
// bytes from offset reach (count > 0; all of them when the range wraps round 64 KiB).
constexpr std::uint32_t rows_reached(std::uint16_t offset, std::size_t count) {
  const std::size_t last = std::size_t{offset} + count - 1;
  if (last >= kPlaneSize) return ~0u;
  const std::uint32_t upto = (last >> 11) == 31 ? ~0u : (2u << (last >> 11)) - 1;
  return upto & ~((1u << (offset >> 11)) - 1);
}

class GlyphCells {
 public:
  explicit GlyphCells(PlaneBytes& planes);
  // With wide_stores false, a deferred run's forms are made without AVX2 even where the
  // processor has it (so both ways can be compared).
  GlyphCells(PlaneBytes& planes, bool wide_stores);
  GlyphCells(const GlyphCells&) = delete;
  GlyphCells& operator=(const GlyphCells&) = delete;

  // What a draw did, for video memory's change count and changed rows: one store for each
  // pass that reached video memory and two for the code and attribute bytes, per glyph.
  struct Drawn {
    std::uint64_t stores = 0;
    std::uint32_t rows = 0;  // bit n: the character row of offsets n*2048 .. n*2048+2047
  };
  // Glyphs codes[0..count) of font (256 glyphs of 9 bytes) drawn as the glyph writer draws
  // them with the cursor at row and column, column + 1 (modulo 256), ... .
  Drawn draw_glyphs(std::uint8_t row, std::uint8_t column, const std::uint8_t* codes,
                    std::size_t count, const GlyphStyle& style, const std::uint8_t* font);

  // --- the read-only view for front ends
  // The form of each screen cell (row * 80 + column), noted with font().
  const CellForm* forms() const { return forms_.data(); }
  const std::uint8_t* font() const { return font_; }
  // Whether the cell's bytes are still to be stored (it has a form then).
  bool deferred(int cell) const {
    return (deferred_of(static_cast<unsigned>(cell / kScreenColumns)) >> (cell % kScreenColumns) &
            1u) != 0;
  }

  // --- for video memory, before it touches the planes
  // The count bytes from offset are about to be read (all of them when they wrap round).
  void before_read(std::uint16_t offset, std::size_t count) const;
  // The same for stores other than draw_glyphs: the cells they reach lose their forms.
  void before_write(std::uint16_t offset, std::size_t count);
  // Pixel lines 0 to 8 of columns first .. first + count - 1 of screen row row are about to be
  // filled, plane p with fill[p]: the deferred glyphs there get their code and attribute bytes
  // (all the fills leave of them). Where each fill is 0 or 0xFF the cells take the form of what
  // the fills leave, with their code byte; otherwise they lose their forms.
  void before_glyph_lines(std::uint8_t row, std::uint8_t first, std::uint8_t count,
                          const std::uint8_t (&fill)[3]);
  void store_all() const;  // every deferred glyph stored
  void forget_all();       // the same, and every form forgotten

  // What a style leaves in the planes of a cell: the fills of planes 0, 1 and 2 (two bits each,
  // as in a cell form), or -1 when a plane keeps old bytes or gets lines of the glyph XOR a
  // mask other than 0x0000 and 0xFFFF; and the stores each glyph counts.
  struct Plan {
    int fills = -1;
    std::uint64_t stores = 2;  // the code and attribute bytes
  };

 private:
  // The cells of a screen row: bit c for column c.
  using ColumnMask = unsigned __int128;
  static_assert(kScreenColumns <= 128);
  // Columns first .. first + count - 1 (first + count at most 80).
  static constexpr ColumnMask columns(unsigned first, unsigned count) {
    return ((ColumnMask{1} << count) - 1) << first;
  }
  // Calls each(row, slot, first, n) for each scan line (slot 0 to 10 of a screen row) that the
  // count bytes from offset reach, with the columns first .. first + n - 1 they reach there
  // (offset + count at most 64 Ki).
  template <class Each>
  static void each_line(std::uint16_t offset, std::size_t count, Each each);
  template <class Each>
  static void each_column(ColumnMask mask, Each each);
  ColumnMask deferred_of(unsigned row) const {
    return ColumnMask{deferred_high_[row]} << 64 | deferred_low_[row];
  }
  void set_deferred(unsigned row, ColumnMask mask) const {
    deferred_low_[row] = static_cast<std::uint64_t>(mask);
    deferred_high_[row] = static_cast<std::uint16_t>(mask >> 64);
  }
  template <class Store>
  void take_deferred(unsigned row, ColumnMask columns, Store store) const;
  // The deferred cells of row among columns, stored (store_cell) and no longer deferred.
  void store_columns(unsigned row, ColumnMask columns) const;
  // The attributes of a row's deferred cells: each its own, or one for all.
  struct RowAttributes {
    const std::uint8_t* own;  // by column; null when they share one
    std::uint8_t shared;
    std::uint8_t of(int column) const { return own != nullptr ? own[column] : shared; }
  };
  RowAttributes attributes_of(unsigned row) const {
    const std::uint16_t word = row_attributes_[row];
    return {word & kOwnAttributes ? attributes_.data() + row * kScreenColumns : nullptr,
            static_cast<std::uint8_t>(word)};
  }
  // The deferred cell's bytes, as its form and attribute say.
  void store_cell(unsigned row, int column, std::uint8_t attribute) const;
  [[gnu::cold, gnu::noinline]] void note_attributes(std::uint8_t row, ColumnMask run,
                                                    std::uint8_t attribute);
  void store_codes_and_attributes(unsigned row, ColumnMask columns) const;
  void note_formless(std::uint32_t rows);
  void forget_glyph_lines(std::uint8_t row, std::uint8_t first, std::uint8_t count);
  // A new font: the deferred glyphs are stored with the one they were drawn with, and only the
  // forms of cells all 0 or all 1 in each plane are kept.
  [[gnu::noinline]] void use_font(const std::uint8_t* font);
  [[gnu::noinline]] void take_plan(const GlyphStyle& style);
  // draw_glyphs with a style or font other than the last: the plan and font taken, then drawn.
  [[gnu::noinline]] Drawn draw_in_new_plan(std::uint8_t row, std::uint8_t column,
                                           const std::uint8_t* codes, std::size_t count,
                                           const GlyphStyle& style, const std::uint8_t* font);
  [[gnu::noinline]] Drawn store_glyphs(std::uint8_t row, std::uint8_t column,
                                       const std::uint8_t* codes, std::size_t count,
                                       const GlyphStyle& style, const std::uint8_t* font);
  // Where a deferred run at row and column puts its forms, and the form of code 0 in the plan's
  // fills.
  struct RunPlace {
    CellForm* forms;
    CellForm base;
  };
  RunPlace run_place(std::uint8_t row, std::uint8_t column) {
    const std::size_t first = std::size_t{row} * kScreenColumns + column;
    return {forms_.data() + first, cell_form(0, static_cast<unsigned>(plan_.fills), 0)};
  }
  // A deferred run in the plan's fills; defer_wide is the same with AVX2.
  [[gnu::noinline]] Drawn defer(std::uint8_t row, std::uint8_t column, const std::uint8_t* codes,
                                std::size_t count, std::uint8_t attribute);
  [[gnu::noinline]] Drawn defer_wide(std::uint8_t row, std::uint8_t column,
                                     const std::uint8_t* codes, std::size_t count,
                                     std::uint8_t attribute);
  // What a run of count glyphs in row drew, for video memory (every byte of a cell lies in the
  // 2048 bytes of its row, wrapped at 64 KiB); note_deferred also notes the run's cells deferred.
  Drawn drawn(std::uint8_t row, std::size_t count) const {
    return {plan_.stores * count, 1u << (row & 31u)};
  }
  Drawn note_deferred(std::uint8_t row, std::uint8_t column, std::size_t count,
                      std::uint8_t attribute) {
    // Whole rows, as the program redraws them, need no mask made nor other cells looked at:
    // bench/pty_instructions.py down 50 250: 37,142 instructions a key with a mask made for
    // every run, 36,412 so.
    if (column == 0 && count == kScreenColumns) [[likely]] {
      deferred_low_[row] = ~std::uint64_t{0};
      deferred_high_[row] = 0xFFFF;
      row_attributes_[row] = attribute;
    } else {
      const ColumnMask run = columns(column, static_cast<unsigned>(count));
      if (row_attributes_[row] != attribute) [[unlikely]]  // another, or each cell its own
        note_attributes(row, run, attribute);
      deferred_low_[row] |= static_cast<std::uint64_t>(run);
      deferred_high_[row] |= static_cast<std::uint16_t>(run >> 64);
    }
    deferred_rows_ |= 1u << row;
    formed_rows_ |= 1u << row;
    return drawn(row, count);
  }
  // The plain path: every store as the glyph writer makes it.
  void store_glyph(std::uint16_t offset, const std::uint8_t* glyph, std::uint8_t code,
                   const GlyphStyle& style);
  void store_byte(std::uint16_t offset, std::uint8_t value, unsigned reach);

  PlaneBytes& planes_;  // written by const members too: storing a deferred glyph shows nothing new
  std::array<CellForm, kScreenCells> forms_{};
  const std::uint8_t* font_ = nullptr;
  // The deferred cells of each row: a mask a row, not a flag a cell, so a redraw of the screen
  // touches 4 lines of data for them, not 29 (bench/pty_footprint.py down 40 35: 773 lines of
  // data a key with a flag a cell, 750 so with a word of 128 bits a row; bench/pty_instructions.py
  // down 50 250: 36,341 instructions a key, 36,747 so). Columns 0-63 and 64-79 apart, in ten
  // bytes a row, not sixteen, beside the rest a run touches: 720 lines of data a key, 715 so
  // (36,269 instructions a key, 36,296 so).
  mutable std::array<std::uint64_t, kScreenRows> deferred_low_{};
  mutable std::array<std::uint16_t, kScreenRows> deferred_high_{};
  // Bits 0-7: the attribute of a row's deferred cells while they share one; with kOwnAttributes
  // set they have their own, in attributes_. A redraw of the screen in one attribute touches 1
  // line of data for them, not 29 (bench/pty_footprint.py down 40 35: 750 lines of data a key
  // with an attribute a cell, 720 so). One word, so a run in part of a row checks both in one
  // compare (bench/pty_instructions.py down 50 250: 36,412 instructions a key with a mask of
  // rows for the second, 36,269 so).
  static constexpr std::uint16_t kOwnAttributes = 0x100;
  std::array<std::uint16_t, kScreenRows> row_attributes_{};
  mutable std::uint32_t deferred_rows_ = 0;  // bit r: row r has deferred cells
  // Bit r: row r may have cells with forms (all deferred cells have one); a store that reaches
  // only rows without is passed at once (the start-up's clears of the whole screen: from exec
  // to exit at a terminal on the 2,730-line file 10.54M instructions cell by cell, 8.74M so).
  std::uint32_t formed_rows_ = 0;
  // Whether the processor has the wide stores a deferred run's forms are made with (AVX2).
  bool wide_ = false;
  bool have_plan_ = false;
  GlyphStyle planned_;  // the style of the last draw, and its plan
  Plan plan_{};
  // The attributes of the deferred cells of rows with kOwnAttributes; last, apart from what
  // every run touches.
  std::array<std::uint8_t, kScreenCells> attributes_{};
};

}  // namespace platform
