#include "platform/rom_console.h"

#include <algorithm>
#include <cstring>

#include "platform/host_link.h"

namespace platform {

namespace {

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kColumns = kScreenColumns;
constexpr std::uint8_t kRows = kScreenRows;
constexpr std::uint8_t kNoPlanes = 0x70;  // port value of a pass that writes nothing
constexpr std::uint8_t kBlankFont[256 * kCellLines] = {};  // drawn with when given no font

// Which pass draws a plane, by the plane's bit in the foreground and the background.
enum Pass { kClear, kSet, kGlyph, kInverse };
constexpr std::uint16_t kPassField[4] = {monitor::kClearPass, monitor::kSetPass,
                                         monitor::kGlyphPass, monitor::kInversePass};
constexpr Pass pass_of(bool foreground, bool background) {
  if (foreground) return background ? kSet : kGlyph;
  return background ? kInverse : kClear;
}

}  // namespace

RomConsole::RomConsole(ByteArea& monitor_data, VideoMemory& video, HostLink& host,
                       const std::uint8_t* font)
    : md_(monitor_data), video_(video), host_(host), font_(font) {
  log_.reset(new std::uint8_t[kLogCapacity]);
}

void RomConsole::reset() {
  std::uint8_t entry = video_.control();
  video_.set_control(kNoPlanes);
  for (std::uint16_t segment : kPlaneSegments) {
    video_.fill(segment, 0, 0x8000, 0);
    video_.fill(segment, 0x8000, 0x8000, 0);
  }
  video_.set_control(entry);
  cursor_shape_ = CursorShape::block;
  line_25_ = false;
  reverse_ = false;
  mode_q_ = false;
  parse_ = Parse::text;
  saved_ = Cursor{0, 0};
  md_.write8(monitor::kCursorColumn, 0);
  md_.write8(monitor::kCursorRow, 0);
  shown_row_ = shown_column_ = 0;
  set_colours(7, 0);
}

// The last byte of an ESC Y, the row's (less 32) in pending_: the cursor placed, a position off
// the screen ignored, and the cursor shown.
inline void RomConsole::end_placing(std::uint8_t column_byte) {
  const auto column = static_cast<std::uint8_t>(column_byte - 32);
  if (pending_ < kRows && column < kColumns) {
    md_.write8(monitor::kCursorRow, pending_);
    md_.write8(monitor::kCursorColumn, column);
  }
  show_monitor_cursor();
}

// ESC Y, which the console sends before every run it writes, is taken apart here: its first
// three bytes only move the parser on, its last places the cursor; the cursor shown is the
// monitor data's, as after any byte. Every other byte goes through receive.
// The cursor's ESC Y and the log take no call: the program places the cursor several times a key
// (its status fields), and a call that keeps the registers of the general path costs at every
// byte (bench/pty_instructions.py move 40 440: 10,299 instructions a key with the call, 10,264
// without).
void RomConsole::rom_put_char(std::uint8_t byte) {
  if (log_capacity_ != 0) {
    if (log_size_ == log_capacity_) [[unlikely]]
      drop_older_log();
    log_[log_size_++] = byte;
  }
  switch (parse_) {
    case Parse::text:
      if (byte != kEscape) break;
      parse_ = Parse::escape;
      show_monitor_cursor();
      return;
    case Parse::escape:
      if (byte != 'Y') break;
      parse_ = Parse::row;
      show_monitor_cursor();
      return;
    case Parse::row:
      pending_ = static_cast<std::uint8_t>(byte - 32);
      parse_ = Parse::column;
      show_monitor_cursor();
      return;
    case Parse::column:
      parse_ = Parse::text;
      end_placing(byte);
      return;
    default:
      break;
  }
  put_through(byte);
}

// A whole ESC Y at text, with room in the log for its four bytes or no log: the log, the
// cursor, the cursor shown, as its bytes one at a time leave them.
inline void RomConsole::place(std::uint8_t row_byte, std::uint8_t column_byte) {
  if (log_capacity_ != 0) {
    std::uint8_t* to = log_.get() + log_size_;
    to[0] = kEscape;
    to[1] = 'Y';
    to[2] = row_byte;
    to[3] = column_byte;
    log_size_ += 4;
  }
  pending_ = static_cast<std::uint8_t>(row_byte - 32);
  end_placing(column_byte);
}

inline bool RomConsole::can_place() const {
  return parse_ == Parse::text && (log_capacity_ == 0 || log_capacity_ - log_size_ >= 4);
}

// A whole ESC Y met outside a sequence is taken at once: the program places the cursor before
// and after each run it writes (bench/pty_instructions.py down 50 250: 69,270 instructions a key
// byte by byte, 67,272 so).
void RomConsole::rom_put_chars(const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    if (count - i >= 4 && bytes[i] == kEscape && bytes[i + 1] == 'Y' && can_place()) {
      place(bytes[i + 2], bytes[i + 3]);
      i += 4;
      continue;
    }
    rom_put_char(bytes[i++]);
  }
}

// The console's own placings come here without a string to scan, the four bytes stored in the
// log at once and the rare cases in a call of their own, so the usual one saves no registers
// (bench/pty_instructions.py down 50 250: 56,764 instructions a key through rom_put_chars,
// 55,556 with the bytes logged with one test of the log's room, 54,467 to 54,147 so).
void RomConsole::rom_put_esc_y(std::uint8_t row_byte, std::uint8_t column_byte) {
  if (!can_place()) [[unlikely]] {
    put_esc_y_bytes(row_byte, column_byte);
    return;
  }
  place(row_byte, column_byte);
}

void RomConsole::put_esc_y_bytes(std::uint8_t row_byte, std::uint8_t column_byte) {
  for (std::uint8_t byte : {kEscape, std::uint8_t{'Y'}, row_byte, column_byte}) rom_put_char(byte);
}

void RomConsole::put_through(std::uint8_t byte) {
  Cursor at{md_.read8(monitor::kCursorRow), md_.read8(monitor::kCursorColumn)};
  receive(byte, at);
  md_.write8(monitor::kCursorRow, at.row);
  md_.write8(monitor::kCursorColumn, at.column);
  shown_row_ = at.row;
  shown_column_ = at.column;
}

void RomConsole::show_monitor_cursor() {
  shown_row_ = md_.read8(monitor::kCursorRow);
  shown_column_ = md_.read8(monitor::kCursorColumn);
}

std::string_view RomConsole::log() const {
  return {reinterpret_cast<const char*>(log_.get()), log_size_};
}

void RomConsole::clear_log() {
  log_size_ = 0;
}

void RomConsole::set_log_capacity(std::size_t bytes) {
  log_.reset(bytes ? new std::uint8_t[bytes] : nullptr);
  log_size_ = 0;
  log_capacity_ = bytes;
}

// When full, the older half goes: the buffer stays, so nothing is allocated.
void RomConsole::drop_older_log() {
  const std::size_t dropped = (log_capacity_ + 1) / 2;
  std::memmove(log_.get(), log_.get() + dropped, log_size_ - dropped);
  log_size_ -= dropped;
}

void RomConsole::receive(std::uint8_t byte, Cursor& at) {
  Parse state = parse_;
  parse_ = Parse::text;
  switch (state) {
    case Parse::text:
      if (byte == kEscape)
        parse_ = Parse::escape;
      else if (byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13)
        control(byte, at);
      else
        draw(byte, at);
      return;
    case Parse::escape:
      escape(byte, at);
      return;
    case Parse::row:
      pending_ = static_cast<std::uint8_t>(byte - 32);
      parse_ = Parse::column;
      return;
    case Parse::column: {
      auto column = static_cast<std::uint8_t>(byte - 32);
      if (pending_ < kRows && column < kColumns) at = Cursor{pending_, column};
      return;  // a position off the screen is ignored
    }
    case Parse::foreground:
      pending_ = byte & 7;
      parse_ = Parse::background;
      return;
    case Parse::background:
      set_colours(pending_, byte & 7);
      return;
    case Parse::set:
    case Parse::reset:
      set_mode(byte, state == Parse::set);
      return;
  }
}

void RomConsole::escape(std::uint8_t letter, Cursor& at) {
  switch (letter) {
    case 'Y':
      parse_ = Parse::row;
      break;
    case 'm':
      parse_ = Parse::foreground;
      break;
    case 'x':
      parse_ = Parse::set;
      break;
    case 'y':
      parse_ = Parse::reset;
      break;
    case 'K':
      if (at.row < kRows && at.column < kColumns) blank(at.row, at.column, kColumns - 1);
      break;
    case 'E':  // rows 1 to 24 only: line 25 is cleared by ESC K on it
      for (std::uint8_t row = 0; row < kRows - 1; ++row) blank(row, 0, kColumns - 1);
      at = Cursor{0, 0};
      break;
    case 'j':
      saved_ = at;
      break;
    case 'k':
      at = saved_;
      break;
    case 'D':
      if (at.column > 0) at.column = std::min<std::uint8_t>(at.column - 1, kColumns - 1);
      break;
    case 'C':
      if (at.column < kColumns - 1) ++at.column;
      break;
    case 'p':
    case 'q':
      reverse_ = letter == 'p';
      update_monitor_data();
      break;
    default:  // unknown: the letter is consumed with the escape
      break;
  }
}

void RomConsole::control(std::uint8_t byte, Cursor& at) {
  switch (byte) {
    case 7:
      host_.bell();
      break;
    case 8:
      if (at.column > 0) at.column = std::min<std::uint8_t>(at.column - 1, kColumns - 1);
      break;
    case 9:
      at.column = static_cast<std::uint8_t>(std::min((at.column / 8 + 1) * 8, kColumns - 1));
      break;
    case 10:
      line_feed(at);
      break;
    case 13:
      at.column = 0;
      break;
  }
}

void RomConsole::set_mode(std::uint8_t mode, bool on) {
  if (mode == '1') line_25_ = on;
  if (mode == '4') cursor_shape_ = on ? CursorShape::block : CursorShape::underline;
  if (mode == '?') mode_q_ = on;
}

// Down one row; on the bottom row of the scrolling region (row 24 with line 25 on, else
// row 23) the region scrolls up instead. Below the region (row 24 with line 25 off) nothing.
void RomConsole::line_feed(Cursor& at) {
  if (at.row < bottom_row())
    ++at.row;
  else if (at.row == bottom_row())
    scroll_up();
}

// A glyph in the cell at the cursor, drawn as the console's own glyph writer draws it from
// the same monitor data (so both kinds of drawing look alike), then the cursor moves right. A
// glyph that arrives after column 80 first wraps to the start of the next line.
void RomConsole::draw(std::uint8_t code, Cursor& at) {
  if (at.column >= kColumns) {
    at.column = 0;
    line_feed(at);
  }
  const auto row = std::min<std::uint8_t>(at.row, kRows - 1);
  video_.draw_glyphs(row, at.column, &code, 1, read_glyph_style(md_, video_.control()),
                     font_ ? font_ : kBlankFont);
  ++at.column;
}

// Erasing paints in the background colour, in reverse video too; slots 9 to 15 (the cell's
// code and attribute) are left alone.
// A fill of each line of each plane in turn (VideoMemory::fill_glyph_lines).
void RomConsole::blank(std::uint8_t row, std::uint8_t first, std::uint8_t last) {
  std::uint8_t entry = video_.control();
  video_.set_control(kNoPlanes);  // each plane gets its own value
  std::uint8_t fill[3];
  for (int p = 0; p < 3; ++p) fill[p] = (background_ >> p) & 1 ? 0xFF : 0x00;
  video_.fill_glyph_lines(row, first, static_cast<std::uint8_t>(last - first + 1), fill);
  video_.set_control(entry);
}

// Rows 1 .. bottom move up one row (pixel lines only); the bottom row comes up blank.
void RomConsole::scroll_up() {
  std::uint8_t bottom = bottom_row();
  std::uint8_t entry = video_.control();
  video_.set_control(kNoPlanes);
  for (std::uint16_t segment : kPlaneSegments)
    for (std::uint8_t row = 1; row <= bottom; ++row)
      for (int k = 0; k < kCellLines; ++k)
        video_.move(segment, cell_offset(row - 1, 0, k), cell_offset(row, 0, k), kColumns);
  video_.set_control(entry);
  blank(bottom, 0, kColumns - 1);
}

void RomConsole::set_colours(std::uint8_t foreground, std::uint8_t background) {
  foreground_ = foreground & 7;
  background_ = background & 7;
  update_monitor_data();
}

// The fields the console's glyph writer reads. The attribute byte is (background << 4) |
// foreground; each pass's descriptor enables its planes (port bit 4+p clear for plane p) and
// addresses the lowest of them.
void RomConsole::update_monitor_data() {
  md_.write8(monitor::kForeground, foreground_);
  md_.write8(monitor::kBackground, background_);
  md_.write8(monitor::kAttribute, static_cast<std::uint8_t>(background_ << 4 | foreground_));
  for (int pass = kClear; pass <= kInverse; ++pass) {
    std::uint8_t port = kNoPlanes;
    std::uint16_t segment = kPlaneSegments[0];
    for (int p = 2; p >= 0; --p) {
      if (pass_of((foreground_ >> p) & 1, (background_ >> p) & 1) != pass) continue;
      port = static_cast<std::uint8_t>(port & ~(0x10 << p));
      segment = kPlaneSegments[p];
    }
    md_.write8(kPassField[pass], port);
    md_.write16(static_cast<std::uint16_t>(kPassField[pass] + 1), segment);
  }
  md_.write8(monitor::kSkipFlag, 0);
  md_.write16(monitor::kGlyphMask, reverse_ ? 0xFFFF : 0x0000);
}

}  // namespace platform
