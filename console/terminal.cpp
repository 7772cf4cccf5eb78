#include "console/terminal.h"

#include "console/video.h"

namespace console {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kSpace = 0x20;
constexpr ScreenCell kScreenMin{0, 0};
constexpr ScreenCell kScreenMax{79, 24};
constexpr ScreenCell kLine25Start{0, 24};
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The fixed sequences, as the terminal knows them (\033 is ESC).
constexpr std::string_view kClearDisplay = "\033E";  // clear the display, cursor home
constexpr std::string_view kEraseToEol = "\033K";
constexpr std::string_view kSaveCursor = "\033j";
constexpr std::string_view kRestoreCursor = "\033k";
constexpr std::string_view kReverseVideoOff = "\033q";
constexpr std::string_view kEnableLine25 = "\033x1";
constexpr std::string_view kBlockCursor = "\033x4";
constexpr std::string_view kUnderlineCursor = "\033y4";
constexpr std::string_view kSetModeQ = "\033x?";
constexpr std::string_view kResetModeQ = "\033y?";

// The double-line frame glyphs of the console's character set.
constexpr std::uint8_t kBoxTopLeft = 201;
constexpr std::uint8_t kBoxTopRight = 187;
constexpr std::uint8_t kBoxBottomLeft = 200;
constexpr std::uint8_t kBoxBottomRight = 188;
constexpr std::uint8_t kBoxHorizontal = 205;
constexpr std::uint8_t kBoxVertical = 186;

constexpr char colour_digit(std::uint8_t colour) {
  return static_cast<char>('0' + colour);
}

// A cursor coordinate relative to the window, 1-based, modulo 256: left of the window wraps.
constexpr std::uint8_t relative(std::uint8_t absolute, std::uint8_t window_start) {
  return static_cast<std::uint8_t>(absolute + 1 - window_start);
}

}  // namespace

std::uint8_t Terminal::window_width() const {
  return static_cast<std::uint8_t>(window_max.column - window_min.column + 1);
}

std::uint8_t Terminal::window_height() const {
  return static_cast<std::uint8_t>(window_max.row - window_min.row + 1);
}

Terminal::Sequence Terminal::esc_y(ScreenCell cell) {
  EscYBytes position = esc_y_bytes(cell);
  Sequence s;
  s.append(kEsc);
  s.append('Y');
  s.append(position.row);
  s.append(position.column);
  return s;
}

// The monitor data found once for both bytes; where it lies in the machine's own area, they are
// read there, and any other place is read in a call of its own, so the usual path keeps no
// registers (bench/pty_instructions.py down 50 250: 53,732 instructions a key, 53,408 so).
ScreenCell Terminal::monitor_cursor() const {
  const std::uint16_t segment = view_.monitor_segment();
  if (segment != platform::monitor::kSegment) [[unlikely]]
    return monitor_cursor_at(segment);
  const platform::ByteArea& area = view_.machine().monitor_data();
  return {area.read8(platform::monitor::kCursorColumn), area.read8(platform::monitor::kCursorRow)};
}

ScreenCell Terminal::monitor_cursor_at(std::uint16_t segment) const {
  const platform::Machine& machine = view_.machine();
  return {machine.read8(segment, platform::monitor::kCursorColumn),
          machine.read8(segment, platform::monitor::kCursorRow)};
}

void Terminal::rom_put_string(std::string_view bytes) {
  view_.rom_put_chars(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void Terminal::set_window(std::uint8_t column1, std::uint8_t row1, std::uint8_t column2,
                          std::uint8_t row2) {
  // At least two columns wide; one row high is allowed.
  if (column1 >= column2 || column1 < 1 || column2 > 80) return;
  if (row1 > row2 || row1 < 1 || row2 > 25) return;
  window_min = cell_at({column1, row1});
  window_max = cell_at({column2, row2});
  window_is_full = window_min.word() == kScreenMin.word() && window_max.word() == kScreenMax.word();
  move_cursor(1, 1);
}

// The window's test on the coordinates as they are, without an optional the compiler keeps in
// memory (bench/pty_instructions.py down 50 250: 53,408 instructions a key, 53,156 so).
void Terminal::move_cursor(std::uint8_t column, std::uint8_t row) {
  const auto absolute_column = static_cast<std::uint8_t>(window_min.column + column - 1);
  const auto absolute_row = static_cast<std::uint8_t>(window_min.row + row - 1);
  if (column == 0 || row == 0 || absolute_column > window_max.column ||
      absolute_row > window_max.row)
    return;
  send_esc_y({absolute_column, absolute_row});
}

void Terminal::send_esc_y(ScreenCell cell) {
  const EscYBytes position = esc_y_bytes(cell);
  view_.rom_put_esc_y(static_cast<std::uint8_t>(position.row),
                      static_cast<std::uint8_t>(position.column));
}

// The window cell move_cursor finds for the cursor's window coordinates is the cursor's own
// cell, so it is checked as it is (bench/pty_instructions.py down 50 250: 59,365 instructions
// a key through move_cursor, 58,932 so).
void Terminal::place_at_monitor_cursor() {
  const ScreenCell at = monitor_cursor();
  if (relative(at.column, window_min.column) == 0 || relative(at.row, window_min.row) == 0) return;
  if (at.column > window_max.column || at.row > window_max.row) return;
  send_esc_y(at);
}

std::uint8_t Terminal::cursor_x() const {
  return relative(monitor_cursor().column, window_min.column);
}

std::uint8_t Terminal::cursor_y() const {
  return relative(monitor_cursor().row, window_min.row);
}

void Terminal::clear_window() {
  if (window_is_full) {
    if (line_25_enabled) {
      // The terminal's clear spares line 25: erase it first, then come back to the top.
      Sequence line_25 = esc_y(kLine25Start);
      line_25.append(kEraseToEol);
      line_25.append(esc_y(kScreenMin).view());
      send(line_25);
    }
    rom_put_string(kClearDisplay);
    return;
  }
  ScreenPosition first = position_of(window_min);
  ScreenPosition last = position_of(window_max);
  video_.fill_cells(first.column, first.row, last.column, last.row, get_background());
  move_cursor(1, 1);
}

void Terminal::clear_to_eol() {
  if (window_is_full) {
    rom_put_string(kEraseToEol);
    return;
  }
  rom_put_string(kSaveCursor);
  std::uint8_t width = window_width();
  std::uint8_t column = cursor_x();
  if (column <= width) {
    for (int n = width - column + 1; n > 0; --n) view_.rom_put_char(kSpace);
  }
  rom_put_string(kRestoreCursor);
}

std::uint8_t Terminal::get_foreground() const {
  return view_.monitor_byte(platform::monitor::kForeground);
}

std::uint8_t Terminal::get_background() const {
  return view_.monitor_byte(platform::monitor::kBackground);
}

void Terminal::send_colours(std::uint8_t foreground, std::uint8_t background) {
  Sequence s;
  s.append(kEsc);
  s.append('m');
  s.append(colour_digit(foreground));
  s.append(colour_digit(background));
  send(s);
}

void Terminal::set_foreground(std::uint8_t colour) {
  send_colours(colour, get_background());
}

void Terminal::set_background(std::uint8_t colour) {
  send_colours(get_foreground(), colour);
}

void Terminal::reverse_video_off() {
  rom_put_string(kReverseVideoOff);
}

void Terminal::enable_line_25() {
  rom_put_string(kEnableLine25);
  line_25_enabled = true;
}

void Terminal::block_cursor() {
  rom_put_string(kBlockCursor);
}

void Terminal::underline_cursor() {
  rom_put_string(kUnderlineCursor);
}

void Terminal::set_mode_q(bool on) {
  rom_put_string(on ? kSetModeQ : kResetModeQ);
}

void Terminal::put_glyph_run(std::uint8_t code, int count) {
  if (count > 0) video_.put_glyph_copies(code, static_cast<std::size_t>(count));
}

void Terminal::draw_box(std::uint8_t column1, std::uint8_t row1, std::uint8_t column2,
                        std::uint8_t row2) {
  // 1. Only a frame of at least two by two cells that lies inside the window.
  if (column1 >= column2 || row1 >= row2 || column1 < 1 || row1 < 1) return;
  if (column2 > window_width() || row2 > window_height()) return;
  int inner = column2 - column1 - 1;
  // 2. Top edge.
  move_cursor(column1, row1);
  video_.put_glyph(kBoxTopLeft);
  put_glyph_run(kBoxHorizontal, inner);
  video_.put_glyph(kBoxTopRight);
  // 3. The sides, row by row.
  for (int r = row1 + 1; r < row2; ++r) {
    move_cursor(column1, static_cast<std::uint8_t>(r));
    video_.put_glyph(kBoxVertical);
    move_cursor(column2, static_cast<std::uint8_t>(r));
    video_.put_glyph(kBoxVertical);
  }
  // 4. Bottom edge; the cursor is left one column right of the last corner.
  move_cursor(column1, row2);
  video_.put_glyph(kBoxBottomLeft);
  put_glyph_run(kBoxHorizontal, inner);
  video_.put_glyph(kBoxBottomRight);
}

support::BoundedString<4> Terminal::hex_word(std::uint16_t value) {
  support::BoundedString<4> result;
  for (unsigned divisor : {4096u, 256u, 16u, 1u}) {
    unsigned index = value / divisor;
    value = static_cast<std::uint16_t>(value % divisor);
    result.append(kHexDigits[index]);
  }
  return result;
}

}  // namespace console
