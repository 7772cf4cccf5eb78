// Direct video: drawing glyphs of the console's font straight into the bit planes, scrolling
// a window's rows and filling rectangles. Colours, cursor and per-pass plane selection are
// read from the monitor data at every call; the window from the Terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/font.h"
#include "console/machine_view.h"

namespace console {

class Terminal;

class Video {
 public:
  Video(MachineView& view, Terminal& terminal, const GlyphTable& font = glyph_table)
      : view_(view), terminal_(terminal), font_(font) {
    for (int k = 0; k < kGlyphLines; ++k)
      for (int code = 0; code < 256; ++code) font_lines_[k][code] = font_[code * kGlyphLines + k];
  }

  // Draws glyph code in the cell at the monitor-data cursor and advances its column by one.
  // Sends nothing to the terminal and allocates nothing. The caller keeps the cursor on screen.
  void put_glyph(std::uint8_t code);
  // Draws codes[0..count) one after another as put_glyph does, leaving video memory, the
  // monitor data, port 0xD8, generation() and the dirty rows exactly as those calls would. The
  // passes are worked out once for the run, and the cells' bytes may be stored later, when
  // something looks at them (video_memory.h); where the machine logs its port writes, the
  // glyphs are drawn one by one so that the log shows each write.
  void put_glyphs(const std::uint8_t* codes, std::size_t count);
  // The same for count copies of one code.
  void put_glyph_copies(std::uint8_t code, std::size_t count);
  // Copies rows first..last (0-based absolute) one row up (direction >= 0) or down, only the
  // window's columns; the vacated row keeps its pixels.
  void scroll_rows(std::int16_t first, std::int16_t last, std::int16_t direction);
  // In a window smaller than the screen: scrolls it up one row and blanks the cursor's row.
  void scroll_window_up();
  // Paints the 1-based absolute rectangle in one colour.
  void fill_cells(std::uint16_t column1, std::uint16_t row1, std::uint16_t column2,
                  std::uint16_t row2, std::uint8_t colour);

 private:
  // One drawing pass of put_glyph: whether it runs and the segment it stores to.
  struct Pass {
    bool runs;
    std::uint16_t segment;
    std::uint8_t port;  // the value written to port 0xD8 for it
  };
  // The helpers of put_glyph are inline: they run up to four times for every glyph drawn.
  // Reads the pass's descriptor; unless it reads 0x70 (skipped), writes its port value OR the
  // low nibble of the port's entry value to port 0xD8.
  inline Pass begin_pass(std::uint16_t descriptor, std::uint8_t low);
  // Stores value into pixel lines 0..8 of the cell at offset.
  inline void store_solid(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  // Stores the glyph lines XOR even (lines 0, 2, 4, 6, 8) or XOR odd (1, 3, 5, 7).
  inline void store_glyph(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* glyph,
                          std::uint8_t even, std::uint8_t odd);

  // What the passes of a glyph drawn now leave in each plane (see put_glyph_run), the planes
  // they reach, and the stores each glyph makes.
  struct Passes {
    platform::CellPasses planes;
    std::uint64_t stores_per_glyph = 2;  // the code and attribute bytes
  };
  Passes plan_passes(std::uint8_t low);
  // Notes the forms of count cells drawn so from line 0 offset at on (codes null: count times
  // same).
  void note_forms(std::uint16_t at, const Passes& passes, const std::uint8_t* codes,
                  std::uint8_t same, std::size_t count);

  // The run of put_glyphs (codes) and put_glyph_copies (codes null: count times same).
  void put_glyph_run(const std::uint8_t* codes, std::uint8_t same, std::size_t count);
  // The stores of a run's cells from at on, made now: each plane's lines, then the code and
  // attribute bytes.
  void store_run(std::uint16_t at, const std::uint8_t* codes, std::uint8_t same, std::size_t count,
                 const Passes& passes, std::uint8_t attribute_byte);

  MachineView& view_;
  Terminal& terminal_;
  const GlyphTable& font_;
  std::uint8_t font_lines_[kGlyphLines][256];  // the font by line: [k][code] is line k of code
};

}  // namespace console
