// The ROM console: a terminal that takes one byte at a time.
//
// Sequences understood (r and c are 0-based row and column plus 32; f and b colours + '0'):
//   ESC Y r c  cursor to row, column          ESC K   erase from the cursor to end of line
//   ESC E      clear rows 1 to 24, cursor home (row 25 is cleared only by ESC K on it)
//   ESC j / k  save / restore the cursor      ESC D / C  cursor left / right one column
//   ESC m f b  colours                        ESC p / q  reverse video on / off
//   ESC x n / ESC y n  set / reset mode n: '1' line 25, '4' block (x) or underline (y)
//              cursor, '?' a mode flag that changes nothing visible
//   7 bell (passed to the host), 8 back one column, 9 to the next multiple of 8, 10 line feed
//   (scrolls at the bottom), 13 carriage return. Any other byte is drawn as a glyph in the
//   current colours with the font given at construction, and the cursor advances (wrapping to
//   the next line after column 80). An unknown escape sequence is consumed and ignored.
//
// The cursor is the monitor data's cursor, read before every byte (the console's glyph writer
// moves it too). The ROM keeps the colours, attribute, plane descriptors, skip flag and glyph
// mask in the monitor data consistent with its state: for foreground f and background b, a
// plane where both are 0 belongs to the clear pass, both 1 to the set pass, only f to the
// glyph pass, only b to the inverse pass; each descriptor enables exactly its planes through
// port 0xD8's bits 4..6 cleared (0x70 when it has none) and addresses one of them. Reverse
// video sets the glyph mask to 0xFFFF (else 0x0000). Nothing here allocates per byte.
//
// Details of this ROM: the attribute byte is (background << 4) | foreground; a pass addresses
// the lowest of its planes; the skip flag is always 0. Glyphs are drawn through the same
// operation as the console's glyph writer draws them, from the same monitor data. ESC E, ESC K and
// scrolling paint in the background colour (also in reverse video) and leave scan-line slots 9 to
// 15 alone. Line feed on the bottom row (row 25 with line 25 on, else row 24) scrolls rows 1 to
// that row up; on row 25 with line 25 off it does nothing. A glyph arriving with the cursor
// past column 80 first goes to the start of the next line. ESC Y with a position off the
// screen is ignored. When the log is full its older half is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/monitor_data.h"
#include "platform/video_memory.h"

namespace platform {

class HostLink;

enum class CursorShape : std::uint8_t { block, underline };

class RomConsole {
 public:
  // font: 256 glyphs of 9 bytes (line 0 first, bit 7 leftmost); kept by reference.
  RomConsole(ByteArea& monitor_data, VideoMemory& video, HostLink& host, const std::uint8_t* font);

  // Sets the power-on state: blank screen, cursor top left, white on black, block cursor,
  // line 25 off, reverse video off. The byte log is kept.
  void reset();

  // The entry at FE01:0019: interpret one byte.
  void rom_put_char(std::uint8_t byte);
  // bytes[0..count) one after another, exactly as rom_put_char takes them.
  void rom_put_chars(const std::uint8_t* bytes, std::size_t count);
  // ESC Y with these two position bytes, exactly as rom_put_chars takes the four bytes.
  void rom_put_esc_y(std::uint8_t row_byte, std::uint8_t column_byte);

  // Where the ROM last placed the cursor (what the screen shows), 0-based.
  std::uint8_t shown_row() const { return shown_row_; }
  std::uint8_t shown_column() const { return shown_column_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  bool line_25_enabled() const { return line_25_; }
  bool reverse_video() const { return reverse_; }
  bool mode_q() const { return mode_q_; }

  // The bytes received since the last clear_log (at most log_capacity() of the latest ones).
  std::string_view log() const;
  void clear_log();
  static constexpr std::size_t kLogCapacity = 1 << 20;  // the capacity a new console starts with
  // Empties the log and keeps at most bytes of the latest bytes from now on; 0 turns the log
  // off. The storage is reserved here, once, and its old storage is given back: a program
  // that never reads the log sets 0 and holds no memory for it.
  void set_log_capacity(std::size_t bytes);
  std::size_t log_capacity() const { return log_capacity_; }

 private:
  // Where the escape parser stands: which byte it expects next.
  enum class Parse : std::uint8_t { text, escape, row, column, foreground, background, set, reset };
  struct Cursor {
    std::uint8_t row, column;
  };

  void show_monitor_cursor();  // the cursor shown: the monitor data's
  void end_placing(std::uint8_t column_byte);
  // A whole ESC Y, which can be placed at once while the parser is at text and the log has
  // room for its four bytes (or is off); otherwise its bytes go one at a time.
  void place(std::uint8_t row_byte, std::uint8_t column_byte);
  bool can_place() const;
  [[gnu::noinline]] void put_esc_y_bytes(std::uint8_t row_byte, std::uint8_t column_byte);
  [[gnu::noinline]] void put_through(std::uint8_t byte);  // any byte but a cursor placing
  void receive(std::uint8_t byte, Cursor& at);
  void escape(std::uint8_t letter, Cursor& at);
  void control(std::uint8_t byte, Cursor& at);
  void set_mode(std::uint8_t mode, bool on);
  void draw(std::uint8_t code, Cursor& at);
  void line_feed(Cursor& at);
  std::uint8_t bottom_row() const { return line_25_ ? 24 : 23; }
  // Paints pixel lines 0..8 of columns first..last of a character row in the background colour.
  void blank(std::uint8_t row, std::uint8_t first, std::uint8_t last);
  void scroll_up();
  void set_colours(std::uint8_t foreground, std::uint8_t background);
  void update_monitor_data();
  [[gnu::noinline]] void drop_older_log();

  ByteArea& md_;
  VideoMemory& video_;
  HostLink& host_;
  const std::uint8_t* font_;
  std::uint8_t shown_row_ = 0, shown_column_ = 0;
  CursorShape cursor_shape_ = CursorShape::block;
  bool line_25_ = false;
  bool reverse_ = false;
  bool mode_q_ = false;  // ESC x ? / ESC y ?: kept, shows nothing
  std::uint8_t foreground_ = 7, background_ = 0;
  Parse parse_ = Parse::text;
  std::uint8_t pending_ = 0;  // the row of ESC Y, the foreground of ESC m
  Cursor saved_{0, 0};        // ESC j
  std::size_t log_capacity_ = kLogCapacity;
  // A plain buffer of log_capacity_ bytes, not a vector: no path that could allocate in
  // rom_put_char (its registers kept at every byte: a cursor move at the pseudo-terminal, move
  // 40 440, 10,093 instructions a key with a vector, 9,750 so).
  std::unique_ptr<std::uint8_t[]> log_;
  std::size_t log_size_ = 0;
};

}  // namespace platform
