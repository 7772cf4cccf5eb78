#include "console/console_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/monitor_data.h"
#include "platform/screen_geometry.h"
#include "support/runtime.h"

namespace console {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kSpace = 32;
constexpr std::uint8_t kLastPrintable = 126;

// Extended key codes the line editor acts on.
constexpr std::uint8_t kKeyLeft = 75;
constexpr std::uint8_t kKeyRight = 77;
constexpr std::uint8_t kKeyIns = 82;
constexpr std::uint8_t kKeyDel = 83;

constexpr std::string_view kCursorLeft = "\033D";
constexpr std::string_view kCursorRight = "\033C";
constexpr std::string_view kSaveCursor = "\033j";
constexpr std::string_view kRestoreCursor = "\033k";

constexpr std::uint8_t kScreenLastColumn = platform::kScreenColumns - 1;
constexpr std::uint8_t kScreenLastRow = platform::kScreenRows - 1;
constexpr std::uint16_t kConsoleBufferSize = 128;

}  // namespace

// --- binding and the small handlers

void ConsoleDriver::bind_console_stream(support::TextStream& stream) {
  stream.mode = support::StreamMode::closed;
  stream.buffer_capacity = kConsoleBufferSize;
  stream.buffer = stream.own_buffer.data();
  stream.open_handler = [this](support::TextStream& s) { return console_open(s); };
  stream.name.clear();
}

std::uint16_t ConsoleDriver::console_open(support::TextStream& stream) {
  if (stream.mode == support::StreamMode::input) {
    stream.transfer_handler = [this](support::TextStream& s) { return console_read_line(s); };
    stream.flush_handler = [this](support::TextStream& s) { return console_input_flush(s); };
  } else {
    stream.mode = support::StreamMode::output;
    stream.transfer_handler = [this](support::TextStream& s) { return console_write(s); };
    stream.flush_handler = stream.transfer_handler;
  }
  stream.close_handler = [this](support::TextStream& s) { return console_close(s); };
  return 0;
}

std::uint16_t ConsoleDriver::console_close(support::TextStream&) {
  return 0;
}

std::uint16_t ConsoleDriver::console_input_flush(support::TextStream& stream) {
  // The line editor never echoes the line end; it is written once the line is consumed.
  if (stream.buffer_position == stream.buffer_end) support::writeln(runtime_.console_output());
  return 0;
}

// --- the writer

std::uint8_t ConsoleDriver::cursor_column() const {
  return view_.monitor_byte(platform::monitor::kCursorColumn);
}

std::uint8_t ConsoleDriver::cursor_row() const {
  return view_.monitor_byte(platform::monitor::kCursorRow);
}

void ConsoleDriver::send_byte(std::uint8_t b) {
  if (output_via_rom)
    view_.rom_put_char(b);
  else
    view_.dos().console_output(b);
}

void ConsoleDriver::draw_byte(std::uint8_t b) {
  if (!output_via_rom) {
    view_.dos().console_output(b);
    return;
  }
  // put_glyph advances the column without bound and must not draw outside the screen: text
  // past the last screen column (which the editor never writes) is dropped.
  if (cursor_column() > kScreenLastColumn || cursor_row() > kScreenLastRow) return;
  video_.put_glyph(b);
}

namespace {
bool rom_control(std::uint8_t b) {
  constexpr std::uint32_t kControls =
      1u << kBell | 1u << kBackspace | 1u << kLineFeed | 1u << kReturn;
  static_assert(kReturn < 32 && kBell < 32 && kBackspace < 32 && kLineFeed < 32);
  return b < 32 && (kControls >> b & 1u);
}
// Whether any of bytes[0..count) is a control the ROM takes; eight bytes at a time while none
// is below 32.
bool has_rom_control(const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  for (std::uint64_t w; i + 8 <= count; i += 8) {
    std::memcpy(&w, bytes + i, sizeof w);
    if ((w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull) break;
  }
  for (; i < count; ++i)
    if (rom_control(bytes[i])) return true;
  return false;
}
}  // namespace

void ConsoleDriver::draw_run(const std::uint8_t* bytes, std::size_t count) {
  // As draw_byte: the glyphs from the last screen column on are dropped, and so is all of a
  // run below the last row.
  video_.put_glyphs_on_screen(bytes, count);
}

void ConsoleDriver::write_windowed(std::uint8_t b) {
  const ScreenCell min = terminal_.window_min;
  const ScreenCell max = terminal_.window_max;
  switch (b) {
    case kReturn:
      terminal_.move_cursor(1, terminal_.cursor_y());
      return;
    case kLineFeed:
      if (cursor_row() == max.row)
        video_.scroll_window_up();
      else
        send_byte(kLineFeed);
      return;
    case kBackspace:
      if (cursor_column() > min.column) send_byte(kBackspace);
      return;
    case kBell:
      send_byte(kBell);
      return;
    default:
      break;
  }
  if (cursor_column() != max.column) {
    draw_byte(b);
    return;
  }
  draw_byte(b);
  if (cursor_row() < max.row) {
    terminal_.move_cursor(1, static_cast<std::uint8_t>(terminal_.cursor_y() + 1));
  } else {
    video_.scroll_window_up();
    terminal_.move_cursor(1, terminal_.cursor_y());
  }
}

// A buffer that is one run of glyphs on the full screen through the ROM (a text row, a status
// field) takes a path of its own that keeps few registers; any other write goes byte by byte by
// its route (bench/pty_instructions.py down 50 250: 55,556 instructions a key all in one loop,
// 54,953 so).
std::uint16_t ConsoleDriver::console_write(support::TextStream& stream) {
  // 1. Each byte by the route.
  const std::uint16_t count = stream.buffer_position;
  if (terminal_.window_is_full && output_via_rom &&
      (controls_as_glyphs || !has_rom_control(stream.buffer, count)))
    draw_run(stream.buffer, count);
  else
    write_by_route(stream);
  // 2. The buffer is empty again.
  stream.buffer_position = 0;
  // 3. put_glyph moved only the recorded cursor: show the terminal's cursor there too.
  terminal_.place_at_monitor_cursor();
  return 0;
}

void ConsoleDriver::write_by_route(const support::TextStream& stream) {
  // On the full screen through the ROM, a run of bytes to draw goes to the glyph writer whole.
  for (std::uint16_t i = 0; i < stream.buffer_position;) {
    std::uint8_t b = stream.buffer[i];
    if (!terminal_.window_is_full) {
      write_windowed(b);
    } else if (!output_via_rom) {
      view_.dos().console_output(b);
    } else if (controls_as_glyphs) {  // the rest of the buffer, controls included
      draw_run(&stream.buffer[i], stream.buffer_position - i);
      break;
    } else if (rom_control(b)) {
      view_.rom_put_char(b);
    } else {
      std::uint16_t end = i;
      // Eight bytes at a time while none is below 32 (no control code among them).
      for (std::uint64_t w; end + 8 <= stream.buffer_position; end += 8) {
        std::memcpy(&w, &stream.buffer[end], sizeof w);
        if ((w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull) break;
      }
      while (end < stream.buffer_position && !rom_control(stream.buffer[end])) ++end;
      draw_run(&stream.buffer[i], end - i);
      i = end;
      continue;
    }
    ++i;
  }
}

// --- the line editor

void ConsoleDriver::ring() {
  view_.rom_put_char(kBell);
}

void ConsoleDriver::send_range(const LineEdit& line, std::uint16_t from, std::uint16_t to) {
  // The echo stops at the window's right edge (the screen's, for a cursor beyond the window):
  // the blanks after a line that reaches the edge would land in the next row.
  const int column = cursor_column();
  const int edge =
      column <= terminal_.window_max.column ? terminal_.window_max.column : kScreenLastColumn;
  const int room = std::max(edge - column + 1, 0);
  to = static_cast<std::uint16_t>(std::min<int>(to, from + room));
  for (std::uint16_t i = from; i < to; ++i) view_.rom_put_char(line.buffer[i]);
}

std::uint16_t ConsoleDriver::line_limit(std::uint16_t capacity) const {
  // Cells from the cursor to the window's right edge; a cursor two or more columns right of
  // the edge leaves the line unbounded by the window.
  const int cells = terminal_.window_max.column - cursor_column() + 1;
  const int room = capacity - 2;  // the line and its 13 10 fit in the buffer
  return static_cast<std::uint16_t>(cells < 0 ? room : std::min(cells, room));
}

void ConsoleDriver::act_on_extended(LineEdit& line, std::uint8_t code) {
  switch (code) {
    case kKeyLeft:
      if (line.p > 0) {
        terminal_.rom_put_string(kCursorLeft);
        --line.p;
      }
      return;
    case kKeyRight:
      if (line.p < line.length) {
        terminal_.rom_put_string(kCursorRight);
        ++line.p;
      }
      return;
    case kKeyIns:
      line_insert_mode = !line_insert_mode;
      if (line_insert_mode)
        terminal_.block_cursor();
      else
        terminal_.underline_cursor();
      return;
    case kKeyDel:
      if (line.p < line.length) delete_at_cursor(line, kSaveCursor);
      return;
    default:
      ring();
      return;
  }
}

// Closes the gap at p and redraws the rest of the line followed by two blanks, between
// `before` (which saves the cursor) and a cursor restore.
void ConsoleDriver::delete_at_cursor(LineEdit& line, std::string_view before) {
  line.buffer[line.length] = kSpace;
  std::copy(line.buffer + line.p + 1, line.buffer + line.length + 1, line.buffer + line.p);
  terminal_.rom_put_string(before);
  send_range(line, line.p, static_cast<std::uint16_t>(line.length + 1));
  terminal_.rom_put_string(kRestoreCursor);
  --line.length;
}

void ConsoleDriver::type_printable(LineEdit& line, std::uint8_t key) {
  if (line.p < line.length && !line_insert_mode) {
    line.buffer[line.p++] = key;
    view_.rom_put_char(key);
  } else if (line.length >= line.limit) {
    ring();
  } else if (line.p == line.length) {
    line.buffer[line.length++] = key;
    view_.rom_put_char(key);
    ++line.p;
  } else {
    std::copy_backward(line.buffer + line.p, line.buffer + line.length,
                       line.buffer + line.length + 1);
    line.buffer[line.p] = key;
    ++line.length;
    view_.rom_put_char(key);
    ++line.p;
    terminal_.rom_put_string(kSaveCursor);
    send_range(line, line.p, line.length);
    terminal_.rom_put_string(kRestoreCursor);
  }
}

void ConsoleDriver::backspace(LineEdit& line) {
  if (line.p == 0) {
    ring();
  } else if (line.p == line.length) {
    terminal_.rom_put_string("\b \b");
    --line.length;
    --line.p;
  } else {
    --line.p;
    delete_at_cursor(line, "\b\033j");
  }
}

std::uint16_t ConsoleDriver::console_read_line(support::TextStream& stream) {
  // 1. The limit; 2. an empty line in insert mode.
  LineEdit line{stream.buffer, line_limit(stream.buffer_capacity), 0, 0};
  line_insert_mode = true;
  terminal_.block_cursor();
  for (;;) {
    // 3. Extended keys act until an ordinary key comes.
    std::uint8_t key = keyboard_.read_key();
    while (key == 0) {
      act_on_extended(line, keyboard_.read_key());
      key = keyboard_.read_key();
    }
    // 4. The ordinary key.
    if (key == kEscape) {
      line.length = 0;  // what was typed stays on the screen
      key = kReturn;
    }
    if (key == kReturn) {
      line.buffer[line.length] = kReturn;
      line.buffer[line.length + 1] = kLineFeed;
      line.length = static_cast<std::uint16_t>(line.length + 2);
      break;
    }
    if (key >= kSpace && key <= kLastPrintable)
      type_printable(line, key);
    else if (key == kBackspace)
      backspace(line);
    else
      ring();
  }
  // 6. The line and its 13 10 are the buffer's data.
  stream.buffer_position = 0;
  stream.buffer_end = line.length;
  return 0;
}

}  // namespace console
