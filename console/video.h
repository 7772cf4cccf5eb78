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
      : view_(view), terminal_(terminal), font_(font) {}

  // Draws glyph code in the cell at the monitor-data cursor and advances its column by one.
  // Sends nothing to the terminal and allocates nothing. The caller keeps the cursor on screen.
  void put_glyph(std::uint8_t code) { put_glyphs(&code, 1); }
  // Draws codes[0..count) one after another as put_glyph does: a run is the same operation
  // over several cells, with the monitor data and the port read once (put_glyph changes
  // neither but the column).
  void put_glyphs(const std::uint8_t* codes, std::size_t count);
  // As put_glyphs, but the glyphs from the last screen column on are dropped, and the whole
  // run when the cursor is below the last row.
  void put_glyphs_on_screen(const std::uint8_t* codes, std::size_t count);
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
  void draw_run(const std::uint8_t* codes, std::size_t count, bool on_screen);
  // draw_run where the monitor data lies elsewhere: its fields read through the machine.
  [[gnu::noinline]] void draw_run_elsewhere(const std::uint8_t* codes, std::size_t count,
                                            bool on_screen);
  // Whether style_ is the style of the monitor data in the machine's own area and this port
  // value; draw_run's drawing when it may not be, or when the port log is on.
  bool style_current(const platform::ByteArea& area, std::uint8_t entry) const;
  [[gnu::noinline]] void draw_in_new_style(const platform::ByteArea& area, std::uint8_t entry,
                                           std::uint8_t row, std::uint8_t column,
                                           const std::uint8_t* codes, std::size_t count);
  // The port writes where a log sees them, then the glyphs, in style_.
  void draw(std::uint8_t row, std::uint8_t column, const std::uint8_t* codes, std::size_t count);
  // The port writes of count glyphs drawn in style: each running pass's value, the low
  // nibble alone, the value on entry.
  void write_glyph_ports(const platform::GlyphStyle& style, std::size_t count);

  MachineView& view_;
  Terminal& terminal_;
  const GlyphTable& font_;
  // The glyph style as last read, and the monitor data's count of style writes then.
  platform::GlyphStyle style_;
  std::uint64_t style_writes_ = 0;
  bool style_known_ = false;
};

}  // namespace console
