#include "console/video.h"

#include "console/terminal.h"

namespace console {

namespace {

namespace md = platform::monitor;

static_assert(kGlyphLines == platform::VideoMemory::kCellLines);
static_assert(platform::VideoMemory::kLineBytes == 128);

constexpr std::uint16_t kRowBytes = 2048;  // one character row: 16 scan-line slots
constexpr std::uint16_t kLineBytes = 128;  // one scan line
constexpr std::uint16_t kCodeSlot = 9 * kLineBytes;
constexpr std::uint16_t kAttributeSlot = 10 * kLineBytes;
constexpr std::uint16_t kCodePlane = 0xE000;
constexpr std::uint8_t kPassSkipped = 0x70;
constexpr std::uint8_t kDisplayBit = 0x80;  // port 0xD8 bit 7, cleared while filling
constexpr std::uint8_t kReverseBit = 0x80;  // glyph_mask bit 15, carried into the attribute

constexpr std::uint16_t cell_offset(std::uint8_t row, std::uint8_t column) {
  return static_cast<std::uint16_t>(row * kRowBytes + column);
}

constexpr std::uint16_t line_offset(std::uint16_t cell, int line) {
  return static_cast<std::uint16_t>(cell + line * kLineBytes);
}

}  // namespace

// Forced inline: after its fourth call site the compiler would keep it out of line.
[[gnu::always_inline]] inline Video::Pass Video::begin_pass(std::uint16_t descriptor,
                                                            std::uint8_t low) {
  PlaneDescriptor d = view_.descriptor(descriptor);
  if (d.port_value == kPassSkipped) return {false, 0};
  view_.port_out(kVideoControlPort, static_cast<std::uint8_t>(d.port_value | low));
  return {true, d.segment};
}

inline void Video::store_solid(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint8_t lines[kGlyphLines] = {value, value, value, value, value,
                                           value, value, value, value};
  view_.video_store_cell_lines(segment, offset, lines);
}

inline void Video::store_glyph(std::uint16_t segment, std::uint16_t offset, const std::uint8_t* g,
                               std::uint8_t even, std::uint8_t odd) {
  auto x = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a ^ b); };
  const std::uint8_t lines[kGlyphLines] = {x(g[0], even), x(g[1], odd),  x(g[2], even),
                                           x(g[3], odd),  x(g[4], even), x(g[5], odd),
                                           x(g[6], even), x(g[7], odd),  x(g[8], even)};
  view_.video_store_cell_lines(segment, offset, lines);
}

void Video::put_glyph(std::uint8_t code) {
  // 1-2. The cell at the cursor; the column moves on, unchecked.
  std::uint8_t column = view_.monitor_byte(md::kCursorColumn);
  std::uint8_t row = view_.monitor_byte(md::kCursorRow);
  view_.set_monitor_byte(md::kCursorColumn, static_cast<std::uint8_t>(column + 1));
  std::uint16_t o = cell_offset(row, column);
  // 3. The port, read once.
  std::uint8_t entry = view_.port_in(kVideoControlPort);
  std::uint8_t low = entry & 0x0F;
  // 4. The glyph.
  const std::uint8_t* g = font_.data() + code * kGlyphLines;
  // 5. Clear and set passes, unless skipped.
  if (view_.monitor_byte(md::kSkipFlag) == 0) {
    if (Pass p = begin_pass(md::kClearPass, low); p.runs) store_solid(p.segment, o, 0x00);
    if (Pass p = begin_pass(md::kSetPass, low); p.runs) store_solid(p.segment, o, 0xFF);
  }
  // 6. Attribute and mask.
  std::uint8_t attribute = view_.monitor_byte(md::kAttribute);
  std::uint16_t mask = view_.monitor_word(md::kGlyphMask);
  auto mask_low = static_cast<std::uint8_t>(mask);
  auto mask_high = static_cast<std::uint8_t>(mask >> 8);
  // 7. Inverse pass: the glyph's complement (under the mask).
  if (Pass p = begin_pass(md::kInversePass, low); p.runs)
    store_glyph(p.segment, o, g, static_cast<std::uint8_t>(~mask_low),
                static_cast<std::uint8_t>(~mask_high));
  // 8. Glyph pass.
  if (Pass p = begin_pass(md::kGlyphPass, low); p.runs)
    store_glyph(p.segment, o, g, mask_low, mask_high);
  // 9-10. Low nibble alone, then the code and attribute bytes of the cell.
  view_.port_out(kVideoControlPort, low);
  view_.video_store(kCodePlane, static_cast<std::uint16_t>(o + kCodeSlot), code);
  view_.video_store(kCodePlane, static_cast<std::uint16_t>(o + kAttributeSlot),
                    static_cast<std::uint8_t>(attribute | (mask_high & kReverseBit)));
  // 11. The port as it was.
  view_.port_out(kVideoControlPort, entry);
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
    for (int k = 0; k < kGlyphLines; ++k) {
      auto from = static_cast<std::uint16_t>(row * kRowBytes + k * kLineBytes + x);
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
    for (int k = 0; k < kGlyphLines; ++k) {
      for (int p = 0; p < 3; ++p) {
        std::uint8_t value = (colour >> p) & 1 ? 0xFF : 0x00;
        view_.video_fill(platform::kPlaneSegments[p], line_offset(o, k), width, value);
      }
    }
  }
  // 4.
  view_.port_out(kVideoControlPort, entry);
}

}  // namespace console
