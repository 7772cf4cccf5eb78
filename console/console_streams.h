// The console driver behind the standard text streams: the writer that shows output through
// the window (ROM control bytes and put_glyph, or DOS output), and the line editor that
// fills console_input.
#pragma once

#include <cstdint>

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
  MachineView& view_;
  Terminal& terminal_;
  Video& video_;
  Keyboard& keyboard_;
  support::Runtime& runtime_;
};

}  // namespace console
