#include "console/video.h"

#include <algorithm>

#include "console/terminal.h"

namespace console {

namespace {

namespace md = platform::monitor;
using platform::kCellLines;
using platform::kRowBytes;

static_assert(kGlyphLines == kCellLines);
constexpr std::uint8_t kDisplayBit = 0x80;  // port 0xD8 bit 7, cleared while filling

// The monitor data as the glyph style reader wants it, its segment looked up once for the
// fields that one drawing reads.
struct MonitorFields {
  platform::Machine& machine;
  std::uint16_t segment;
  std::uint8_t read8(std::uint16_t offset) const { return machine.read8(segment, offset); }
  std::uint16_t read16(std::uint16_t offset) const { return machine.read16(segment, offset); }
};

// Whether a run from the cell at row and column shows on the screen; count is cut to the
// screen's right edge.
bool clip_to_screen(std::uint8_t row, std::uint8_t column, std::size_t& count) {
  if (column >= platform::kScreenColumns || row >= platform::kScreenRows) return false;
  count = std::min<std::size_t>(count, platform::kScreenColumns - column);
  return true;
}

}  // namespace

// 1-2. The cell at the cursor; the column moves on, unchecked.
// 3. The port, read once.
// 4-8. What the passes store, from the monitor data (platform::read_glyph_style).
// 5-11. The passes' port writes, then their stores, the code and attribute bytes and the port
//    back at its entry value (VideoMemory::draw_glyphs, platform/glyph_cells.h).
// Where the monitor data lies in the machine's own area, its bytes are read there directly and
// the style is read again only when the fields it comes from were written to or the port
// changed: BM_CursorDownsWithScreen/cold:0 208.2M instructions the style read at every run,
// 197.8M so.
void Video::put_glyphs(const std::uint8_t* codes, std::size_t count) {
  draw_run(codes, count, false);
}

void Video::put_glyphs_on_screen(const std::uint8_t* codes, std::size_t count) {
  draw_run(codes, count, true);
}

// With on_screen, the run is cut at the screen's right edge and dropped below its last row,
// the cursor read once for that and the drawing: bench/pty_instructions.py down 50 250:
// 62,794 instructions a key read twice, 62,261 so.
//
// The usual case, the monitor data in the machine's own area with its style known, is kept
// apart from the others so its path saves and restores few registers:
// bench/pty_instructions.py down 50 250: 60,013 instructions a key all in one function,
// 59,797 so.
inline void Video::draw_run(const std::uint8_t* codes, std::size_t count, bool on_screen) {
  if (count == 0) return;
  if (view_.monitor_segment() != md::kSegment) {
    draw_run_elsewhere(codes, count, on_screen);
    return;
  }
  platform::ByteArea& area = view_.machine().monitor_data();
  const std::uint8_t column = area.read8(md::kCursorColumn);  // 1.
  const std::uint8_t row = area.read8(md::kCursorRow);
  if (on_screen && !clip_to_screen(row, column, count)) return;
  area.write8(md::kCursorColumn, static_cast<std::uint8_t>(column + count));
  const std::uint8_t entry = view_.port_in(kVideoControlPort);  // 3.
  if (!style_current(area, entry) || view_.port_log_on()) [[unlikely]] {
    draw_in_new_style(area, entry, row, column, codes, count);
    return;
  }
  view_.video().draw_glyphs(row, column, codes, count, style_, font_.data());
}

inline bool Video::style_current(const platform::ByteArea& area, std::uint8_t entry) const {
  return style_known_ && style_writes_ == area.style_writes() && style_.entry == entry;
}

// The style read where it may have changed, and the port writes while a log sees them, apart
// from the usual drawing, whose path then keeps two registers where it kept six
// (bench/pty_instructions.py down 50 250: 53,921 instructions a key, 53,732 so).
void Video::draw_in_new_style(const platform::ByteArea& area, std::uint8_t entry, std::uint8_t row,
                              std::uint8_t column, const std::uint8_t* codes, std::size_t count) {
  if (!style_current(area, entry)) {
    style_ = platform::read_glyph_style(area, entry);
    style_writes_ = area.style_writes();
    style_known_ = true;
  }
  draw(row, column, codes, count);
}

void Video::draw_run_elsewhere(const std::uint8_t* codes, std::size_t count, bool on_screen) {
  const std::uint16_t segment = view_.monitor_segment();
  const std::uint8_t column = view_.monitor_byte(md::kCursorColumn);
  const std::uint8_t row = view_.monitor_byte(md::kCursorRow);
  if (on_screen && !clip_to_screen(row, column, count)) return;
  view_.set_monitor_byte(md::kCursorColumn, static_cast<std::uint8_t>(column + count));
  const std::uint8_t entry = view_.port_in(kVideoControlPort);
  style_ = platform::read_glyph_style(MonitorFields{view_.machine(), segment}, entry);
  style_known_ = false;
  draw(row, column, codes, count);
}

inline void Video::draw(std::uint8_t row, std::uint8_t column, const std::uint8_t* codes,
                        std::size_t count) {
  // The writes end at the entry value, so only the port log can tell them from none;
  // BM_CursorDownsWithScreen/cold:0 makes 37 % fewer instructions a key without them.
  if (view_.port_log_on()) write_glyph_ports(style_, count);
  view_.video().draw_glyphs(row, column, codes, count, style_, font_.data());
}

void Video::write_glyph_ports(const platform::GlyphStyle& style, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    for (const platform::GlyphPass& pass : style.passes)
      if (pass.runs) view_.port_out(kVideoControlPort, pass.port);
    view_.port_out(kVideoControlPort, style.entry & 0x0F);
    view_.port_out(kVideoControlPort, style.entry);
  }
}

void Video::put_glyph_copies(std::uint8_t code, std::size_t count) {
  std::uint8_t codes[platform::kLineBytes];
  std::fill_n(codes, sizeof codes, code);
  for (std::size_t n; count > 0; count -= n) {
    n = std::min(count, sizeof codes);
    put_glyphs(codes, n);
  }
}

void Video::scroll_rows(std::int16_t first, std::int16_t last, std::int16_t direction) {
  // 1-3.
  if (first > last) return;
  int n = last - first + 1;
  std::uint16_t width = terminal_.window_width();
  std::uint8_t x = terminal_.window_min.column;
  int step = direction >= 0 ? kRowBytes : -kRowBytes;
  int row = direction >= 0 ? first : last;
  // 4. Row by row, line by line, plane by plane: one block move of the window's width each.
  for (; n > 0; --n, row += step / kRowBytes) {
    for (int k = 0; k < kCellLines; ++k) {
      auto from = platform::cell_offset(row, x, k);
      auto to = static_cast<std::uint16_t>(from - step);
      for (std::uint16_t segment : platform::kPlaneSegments)
        view_.video_move(segment, to, from, width);
    }
  }
}

void Video::scroll_window_up() {
  if (terminal_.window_is_full) return;
  scroll_rows(static_cast<std::int16_t>(terminal_.window_min.row + 1),
              static_cast<std::int16_t>(terminal_.window_max.row), 1);
  // Blank the cursor's row through the terminal and put the cursor back in its column.
  std::uint8_t column = terminal_.cursor_x();
  terminal_.move_cursor(1, terminal_.cursor_y());
  terminal_.clear_to_eol();
  terminal_.move_cursor(column, terminal_.cursor_y());
}

void Video::fill_cells(std::uint16_t column1, std::uint16_t row1, std::uint16_t column2,
                       std::uint16_t row2, std::uint8_t colour) {
  // 1.
  std::uint8_t entry = view_.port_in(kVideoControlPort);
  view_.port_out(kVideoControlPort, entry & static_cast<std::uint8_t>(~kDisplayBit));
  // 2.
  auto width = static_cast<std::uint8_t>(column2 - column1 + 1);
  int rows = row2 - row1 + 1;
  auto o = static_cast<std::uint16_t>((row1 - 1) * kRowBytes + column1 - 1);
  // 3. One block store per scan line and plane; colour bit p decides plane p.
  for (; rows > 0; --rows, o = static_cast<std::uint16_t>(o + kRowBytes)) {
    for (int k = 0; k < kCellLines; ++k) {
      for (int p = 0; p < 3; ++p) {
        const std::uint8_t value = (colour >> p) & 1 ? 0xFF : 0x00;
        view_.video_fill(platform::kPlaneSegments[p],
                         static_cast<std::uint16_t>(o + k * platform::kLineBytes), width, value);
      }
    }
  }
  // 4.
  view_.port_out(kVideoControlPort, entry);
}

}  // namespace console
