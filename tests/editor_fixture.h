// A whole program stack for editor tests: a host link, a temporary host directory mounted as
// drive C, the machine with the console's font, the run time, the console and the editor.
//
// Two ways to drive it:
//  - run_program() (or run(body)) runs inside Runtime::run as the real program does:
//    console_startup, then the body. A program end (halt, run-time error, Ctrl-Break) comes
//    back as the exit code; a key script that runs out gives 124 and sets input_exhausted.
//  - start_console() calls console_startup directly, outside Runtime::run, for tests that
//    draw on the screen and look at it without running the program. The console's exit
//    handler is installed but never called (nothing halts), which is harmless.
//
// Screen read-back goes through console::ScreenReader over video memory: row_codes() gives
// the 80 decoded character codes of a row, cell() one cell with its colours.
//
// The host link is test::ScriptHost: keys pushed here go into its script and reach the
// machine one at a time as the program waits for them, as in a headless run; the clock is
// virtual, so pauses cost no time; host.bells counts the bells.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/code_page.h"
#include "console/console.h"
#include "console/font.h"
#include "console/screen_reader.h"
#include "editor/editor.h"
#include "editor/line_ring.h"
#include "editor/main_loop.h"
#include "platform/dos.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "test_host.h"

namespace test {

class EditorFixture {
 public:
  explicit EditorFixture(std::uint32_t heap_bytes = support::kDefaultHeapBytes)
      : machine(host, console::glyph_table.data()),
        runtime(machine, heap_bytes),
        console(machine, runtime),
        ed(console, runtime) {
    machine.dos().mount('C', dir.path());
    machine.dos().set_current("C:\\");
  }
  // The program never frees its lines; a test does, so that the leak checker stays quiet.
  ~EditorFixture() { free_lines(); }
  EditorFixture(const EditorFixture&) = delete;
  EditorFixture& operator=(const EditorFixture&) = delete;

  // The program never frees its lines; the fixture gives them back for the leak checker.
  void free_lines() { editor::free_text(ed); }

  // --- keys: raw codes, appended to the key script
  void push_key(std::uint8_t raw) { host.key(raw); }
  void push_keys(std::string_view raw) { host.keys(raw); }
  void push_break() { host.brk(); }

  // --- running
  // Runs body inside the run time after console_startup; returns the exit code (124 when the
  // keys ran out while the program waited for one).
  int run(const std::function<void()>& body) {
    input_exhausted = false;
    try {
      exit_code = runtime.run([&] {
        console.lifecycle.console_startup();
        body();
      });
    } catch (const platform::InputExhausted&) {
      input_exhausted = true;
      exit_code = 124;
    } catch (const platform::ProcessExit& end) {
      exit_code = end.code;
    }
    return exit_code;
  }
  int run_program() {
    return run([&] { editor::program_body(ed); });
  }
  void start_console() { console.lifecycle.console_startup(); }

  // --- editor state without loading: blank_row built, the ring holding lines (an empty
  // vector gives the zero-line ring of the end node alone), cur_node on line 1. A text set
  // before is freed first.
  void set_lines(const std::vector<std::string>& lines) {
    free_lines();
    ed.blank_row.assign(std::string(80, ' '));
    auto* end = runtime.heap().create<editor::LineNode>(editor::kLineNodeCost);
    end->next = end->prev = end;
    for (const std::string& text : lines) {
      auto* node = runtime.heap().create<editor::LineNode>(editor::kLineNodeCost);
      node->text.assign(text);
      node->prev = end->prev;
      node->next = end;
      end->prev->next = node;
      end->prev = node;
    }
    ed.end_node = end;
    ed.first_node = end->next;
    ed.cur_node = end->next;
    ed.line_count = static_cast<std::int16_t>(lines.size());
  }
  // The texts of lines 1 .. last, walking next from end_node.next.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (auto* n = ed.end_node->next; n != ed.end_node && out.size() < 100000; n = n->next)
      out.push_back(n->text.str());
    return out;
  }
  // Empty when the ring is closed both ways, holds line_count lines and an empty end node;
  // otherwise what is wrong.
  std::string ring_fault() const {
    if (ed.end_node == nullptr) return "no end node";
    if (!ed.end_node->text.empty()) return "end node text not empty";
    long count = 0;
    const editor::LineNode* n = ed.end_node;
    do {
      if (n->next == nullptr || n->prev == nullptr) return "null link";
      if (n->next->prev != n) return "next.prev broken";
      if (n->prev->next != n) return "prev.next broken";
      n = n->next;
      if (++count > 100000) return "ring not closed";
    } while (n != ed.end_node);
    if (count - 1 != ed.line_count)
      return "ring holds " + std::to_string(count - 1) + " lines, line_count " +
             std::to_string(ed.line_count);
    return {};
  }
  // The node of line n (1-based), or the end node when n is past the last line.
  editor::LineNode* node_of(int n) const {
    editor::LineNode* node = ed.end_node->next;
    for (int i = 1; i < n && node != ed.end_node; ++i) node = node->next;
    return node;
  }

  // --- the screen, decoded from video memory (rows and columns 1-based)
  console::Cell cell(int row, int column) const {
    return reader.decode_cell(machine.video().planes(), row - 1, column - 1);
  }
  // The 80 character codes of a row, one byte each.
  std::string row_codes(int row) const {
    std::string out(80, ' ');
    auto planes = machine.video().planes();
    for (int c = 0; c < 80; ++c)
      out[c] = static_cast<char>(reader.decode_cell(planes, row - 1, c).code);
    return out;
  }
  // The row without trailing blanks.
  std::string row_text(int row) const {
    std::string s = row_codes(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  // The whole screen as the host shows it: 25 lines of UTF-8, trailing blanks removed.
  std::string screen_text() const {
    std::array<console::Cell, console::ScreenReader::kCells> cells;
    reader.decode_screen(machine.video().planes(), cells);
    return console::screen_text(cells);
  }
  // All 25 rows, trailing blanks removed, codes outside 32..126 as '.': for failure messages.
  std::string screen_dump() const {
    std::string out;
    for (int r = 1; r <= 25; ++r) {
      std::string s = row_text(r);
      for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '.';
      out += s + "\n";
    }
    return out;
  }
  // The bytes the ROM console received so far.
  std::string_view rom_log() const { return machine.rom().log(); }
  // Where the ROM console last put the cursor: the console's own view (1-based).
  std::uint8_t cursor_column() const { return console.terminal.cursor_x(); }
  std::uint8_t cursor_row() const { return console.terminal.cursor_y(); }

  // --- host files in the directory mounted as drive C (names relative, '/' separated)
  std::string host_path(const std::string& name) const { return dir.file(name); }
  void write_host_file(const std::string& name, std::string_view bytes) const {
    dir.write(name, bytes);
  }
  std::optional<std::string> read_host_file(const std::string& name) const {
    return dir.read(name);
  }
  bool host_file_exists(const std::string& name) const {
    return std::filesystem::exists(host_path(name));
  }

  ScriptHost host;
  TempDir dir;
  platform::Machine machine;
  support::Runtime runtime;
  console::Console console;
  editor::Editor ed;
  console::ScreenReader reader;

  int exit_code = -1;
  bool input_exhausted = false;
};

}  // namespace test
