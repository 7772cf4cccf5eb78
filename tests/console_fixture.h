// A fresh console over a fresh emulated machine for every test, and the read-backs console
// tests compare against: the ROM console's byte log, the port log, video memory and the
// screen decoded cell by cell.
//
// Positions in the read-back helpers are 1-based screen rows 1..25 and columns 1..80, as the
// editor and the halt report speak of them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/code_page.h"
#include "console/console.h"
#include "console/font.h"
#include "console/screen_reader.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "test_host.h"

namespace test {

using Bytes = std::vector<std::uint8_t>;

// Bytes from a list of values, bytes({0x1B, 'Y', 0x20, 0x20}), or from text, bytes_of("AB").
inline Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}
inline Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// One stack: host, machine with the console's font, run time and console. Not copyable; the
// console holds the machine and run time by reference.
struct ConsoleStack {
  ScriptHost host;
  platform::Machine machine{host, console::glyph_table.data()};
  support::Runtime runtime{machine};
  console::Console console{machine, runtime};
  console::ScreenReader reader{console::glyph_table};

  console::Terminal& terminal() { return console.terminal; }
  console::Video& video() { return console.video; }
  console::MachineView& view() { return console.view; }

  // --- the ROM console's byte log. A mark is the log length; the bytes since it follow (a
  // mark holds until the log passes its capacity and drops its older half).
  std::size_t rom_mark() const { return machine.rom().log().size(); }
  Bytes rom_since(std::size_t mark) const {
    std::string_view log = machine.rom().log();
    return mark < log.size() ? Bytes(log.begin() + static_cast<std::ptrdiff_t>(mark), log.end())
                             : Bytes{};
  }
  Bytes rom_log() const { return rom_since(0); }
  void clear_rom_log() { machine.rom().clear_log(); }

  // --- the port log (kept apart from the ROM log).
  std::size_t port_mark() const { return machine.port_write_count(); }
  std::vector<platform::PortWrite> ports_since(std::size_t mark) const {
    std::vector<platform::PortWrite> out;
    for (std::size_t i = mark; i < machine.port_write_count(); ++i)
      out.push_back(machine.port_write(i));
    return out;
  }
  std::uint8_t port_d8() const { return machine.in(console::kVideoControlPort); }

  // --- video memory, plane 0..2, as raw bytes (no port rule).
  std::uint8_t plane_byte(int plane, std::size_t offset) const {
    return machine.video().plane(plane)[offset];
  }
  // Offset of pixel line (slot) k of the cell at 1-based row and column.
  static std::size_t cell_offset(int row, int column, int line = 0) {
    return static_cast<std::size_t>((row - 1) * 2048 + line * 128 + (column - 1));
  }

  // --- the screen decoded through the font.
  console::Cell cell(int row, int column) const {
    return reader.decode_cell(machine.video().planes(), row - 1, column - 1);
  }
  // The codes of a row's 80 cells, as bytes.
  std::string row_codes(int row) const {
    std::string out;
    for (int c = 1; c <= 80; ++c) out.push_back(static_cast<char>(cell(row, c).code));
    return out;
  }
  // The screen as text (25 lines, UTF-8, trailing blanks removed) and one row of it.
  std::string screen_text() const {
    std::array<console::Cell, console::ScreenReader::kCells> cells;
    reader.decode_screen(machine.video().planes(), cells);
    return console::screen_text(cells);
  }
  std::string row_text(int row) const {
    std::string text = screen_text();
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  }
};

// GoogleTest fixture over one stack.
class ConsoleTest : public ::testing::Test, public ConsoleStack {};

}  // namespace test
