// The console driver behind the standard text streams: the writer that shows output through
// the window (ROM control bytes and put_glyph, or DOS output), and the line editor that
// fills console_input.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keyboard.h"
#include "console/machine_view.h"
#include "console/terminal.h"
#include "console/video.h"
#include "support/text_stream.h"

namespace support {
class Runtime;
}

namespace console {

class ConsoleDriver {
 public:
  ConsoleDriver(MachineView& view, Terminal& terminal, Video& video, Keyboard& keyboard,
                support::Runtime& runtime)
      : view_(view), terminal_(terminal), video_(video), keyboard_(keyboard), runtime_(runtime) {}

  bool output_via_rom = true;
  bool line_insert_mode = true;
  // While true, the full-screen writer through the ROM draws every byte as its glyph, 7, 8,
  // 10 and 13 included, instead of sending those to the ROM: text that holds such bytes is
  // shown cell for cell as it is. The other routes are not affected.
  bool controls_as_glyphs = false;

  // Mode closed, capacity 128, the stream's own buffer, open handler console_open, empty name.
  void bind_console_stream(support::TextStream& stream);
  std::uint16_t console_open(support::TextStream& stream);
  std::uint16_t console_close(support::TextStream& stream);
  // Writes a line end on console_output once the whole input line has been consumed.
  std::uint16_t console_input_flush(support::TextStream& stream);
  // Shows buffer bytes 0 .. position-1 and empties the buffer.
  std::uint16_t console_write(support::TextStream& stream);
  // Runs the line editor; leaves the line and 13 10 in the buffer.
  std::uint16_t console_read_line(support::TextStream& stream);

 private:
  // The line being typed: the stream's buffer, the limit, the length and the position p.
  struct LineEdit {
    std::uint8_t* buffer;
    std::uint16_t limit;
    std::uint16_t length;
    std::uint16_t p;
  };

  // Writer: the monitor data's 0-based screen cursor; a control byte sent or a byte drawn
  // on the route output_via_rom selects.
  std::uint8_t cursor_column() const;
  std::uint8_t cursor_row() const;
  void send_byte(std::uint8_t b);
  void draw_byte(std::uint8_t b);
  // draw_byte for each of bytes[0..count), none of them a control the ROM takes (the full
  // screen through the ROM sends those to it and draws the rest), as one run of glyphs.
  void draw_run(const std::uint8_t* bytes, std::size_t count);
  void write_windowed(std::uint8_t b);
  // console_write's step 1 for all but a text row: each byte by the route.
  [[gnu::noinline]] void write_by_route(const support::TextStream& stream);

  // Line editor: every echo goes through rom_put_char. send_range echoes buffer[from..to),
  // cut at the right edge of the window.
  void ring();
  void send_range(const LineEdit& line, std::uint16_t from, std::uint16_t to);
  std::uint16_t line_limit(std::uint16_t capacity) const;
  void act_on_extended(LineEdit& line, std::uint8_t code);
  void delete_at_cursor(LineEdit& line, std::string_view before);
  void type_printable(LineEdit& line, std::uint8_t key);
  void backspace(LineEdit& line);

  MachineView& view_;
  Terminal& terminal_;
  Video& video_;
  Keyboard& keyboard_;
  support::Runtime& runtime_;
};

}  // namespace console
