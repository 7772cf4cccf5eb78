// The console window and terminal control: the window all screen operations are relative to,
// cursor positioning, clearing, colours, terminal modes, double-line frames and hex_word.
//
// Coordinates: set_window takes 1-based absolute positions; move_cursor, draw_box, cursor_x
// and cursor_y are 1-based relative to the window; window_min/window_max are 0-based absolute;
// ESC Y carries 0-based absolute row and column plus 32. Invalid arguments make a call do
// nothing at all.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/machine_view.h"
#include "support/bounded_string.h"

namespace console {

class Video;

// A 0-based absolute screen cell: columns 0..79, rows 0..24 (the window corners and the
// monitor data's cursor bytes).
struct ScreenCell {
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  std::uint16_t word() const { return static_cast<std::uint16_t>(row << 8 | column); }
};

// A 1-based absolute screen position: columns 1..80, rows 1..25 (set_window, fill_cells).
struct ScreenPosition {
  std::uint16_t column = 1;
  std::uint16_t row = 1;
};

// The conversions between the two absolute conventions, modulo 256 like the bytes they are.
constexpr ScreenCell cell_at(ScreenPosition p) {
  return {static_cast<std::uint8_t>(p.column - 1), static_cast<std::uint8_t>(p.row - 1)};
}
constexpr ScreenPosition position_of(ScreenCell c) {
  return {static_cast<std::uint16_t>(c.column + 1), static_cast<std::uint16_t>(c.row + 1)};
}

// The two position bytes of ESC Y: 0-based absolute row and column, each plus 32 (mod 256).
struct EscYBytes {
  char row;
  char column;
};
constexpr EscYBytes esc_y_bytes(ScreenCell c) {
  return {static_cast<char>(c.row + 32), static_cast<char>(c.column + 32)};
}

class Terminal {
 public:
  Terminal(MachineView& view, Video& video) : view_(view), video_(video) {}

  ScreenCell window_min{0, 0};
  ScreenCell window_max{79, 24};
  bool window_is_full = true;
  bool line_25_enabled = false;

  std::uint8_t window_width() const;
  std::uint8_t window_height() const;

  // Sends the bytes to the ROM, as rom_put_char one after another.
  void rom_put_string(std::string_view bytes);
  // Defines the window (1-based absolute corners) and homes the cursor in it.
  void set_window(std::uint8_t column1, std::uint8_t row1, std::uint8_t column2, std::uint8_t row2);
  // Moves the terminal cursor (window-relative); positions outside the window are ignored.
  void move_cursor(std::uint8_t column, std::uint8_t row);
  // move_cursor(cursor_x(), cursor_y()), the monitor data read once.
  void place_at_monitor_cursor();
  // Cursor position relative to the window, from the monitor data, modulo 256.
  std::uint8_t cursor_x() const;
  std::uint8_t cursor_y() const;
  // Clears the window to the background colour and homes the cursor.
  void clear_window();
  // Blanks from the cursor to the window's right edge; the cursor does not move.
  void clear_to_eol();
  std::uint8_t get_foreground() const;
  std::uint8_t get_background() const;
  void set_foreground(std::uint8_t colour);
  void set_background(std::uint8_t colour);
  void reverse_video_off();  // ESC q
  void enable_line_25();     // ESC x 1
  void block_cursor();       // ESC x 4
  void underline_cursor();   // ESC y 4
  void set_mode_q(bool on);  // ESC x ? / ESC y ?
  // A double-line frame with those window-relative corners, drawn with put_glyph.
  void draw_box(std::uint8_t column1, std::uint8_t row1, std::uint8_t column2, std::uint8_t row2);
  // Four uppercase hexadecimal digits.
  static support::BoundedString<4> hex_word(std::uint16_t value);

  // The cursor as the monitor data holds it at the moment of the call.
  ScreenCell monitor_cursor() const;

 private:
  // A short escape sequence, built and then handed to the ROM byte by byte.
  using Sequence = support::BoundedString<16>;
  static Sequence esc_y(ScreenCell cell);
  void send(const Sequence& sequence) { rom_put_string(sequence.view()); }
  void send_esc_y(ScreenCell cell);  // ESC Y to the cell, handed to the ROM as one placing
  // monitor_cursor where the monitor data is not the machine's own area.
  [[gnu::noinline]] ScreenCell monitor_cursor_at(std::uint16_t segment) const;
  void send_colours(std::uint8_t foreground, std::uint8_t background);
  void put_glyph_run(std::uint8_t code, int count);

  MachineView& view_;
  Video& video_;
};

}  // namespace console
