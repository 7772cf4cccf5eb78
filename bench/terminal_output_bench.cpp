// The terminal output engine's cost per frame, and the bytes it sends, for the frames of the
// speed workloads: a typed character (with the status line's column field), a one-line scroll
// of the text area, a page of 22 lines, and a full repaint; and what making the engine costs at
// start-up (every string of the terminal's description expanded).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "terminal/terminal_output.h"

namespace {

using terminal::TerminalOutput;
constexpr int kColumns = TerminalOutput::kColumns;
constexpr int kRows = TerminalOutput::kRows;

struct Screen {
  TerminalOutput::Cells cells{};
  TerminalOutput::Cursor cursor{};

  void text(int row, int column, std::string_view s) {
    for (char c : s)
      if (column < kColumns)
        cells[static_cast<std::size_t>(row * kColumns + column++)].code =
            static_cast<std::uint8_t>(c);
  }
};

std::string big_line(int n) {
  static const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy"};
  char number[8];
  std::snprintf(number, sizeof number, "%04d ", n % 10000);
  std::string line = number;
  for (unsigned k = static_cast<unsigned>(n); line.size() < 79; k = k * 1103515245u + 12345u)
    line += std::string(words[(k >> 16) % 8]) + " ";
  return line.substr(0, 79) + "+";
}

// The editor on a file of long lines, top line first, the cursor on line cursor_line.
Screen view(int first, int cursor_line, int column = 1) {
  Screen s;
  char status[20];
  std::snprintf(status, sizeof status, " L:%4d  C:%3d", cursor_line, column);
  s.text(0, 0, status);
  s.text(0, 17, "INS");
  s.text(0, 41, "HELP: HelpKey");
  for (int r = 2; r < kRows; ++r) s.text(r, 0, big_line(first + r - 2));
  s.cursor.row = cursor_line - first + 2;
  s.cursor.column = column - 1;
  return s;
}

// Typing at the end of a short line: the character and the column field.
Screen typed(int length) {
  Screen s;
  char status[20];
  std::snprintf(status, sizeof status, " L:   2  C:%3d", length + 1);
  s.text(0, 0, status);
  s.text(3, 0, std::string(static_cast<std::size_t>(length), 'x'));
  s.text(3, 79, "<");
  s.cursor.row = 3;
  s.cursor.column = length;
  return s;
}

// Each iteration sends the next of two frames, so every frame has work to do.
void run(benchmark::State& state, const Screen& a, const Screen& b, bool repaint) {
  TerminalOutput engine(terminal::xterm_caps(), true);
  std::string out;
  out.reserve(16384);
  engine.frame(a.cells, a.cursor, out);
  std::size_t bytes = 0, frames = 0;
  bool flip = false;
  for (auto _ : state) {
    out.clear();
    if (repaint) engine.invalidate();
    const Screen& s = flip ? a : b;
    engine.frame(s.cells, s.cursor, out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++frames;
    flip = !flip;
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
}

void BM_TypedCharacter(benchmark::State& state) {
  run(state, typed(40), typed(41), false);
}
BENCHMARK(BM_TypedCharacter);

void BM_ScrollOneLine(benchmark::State& state) {
  run(state, view(100, 122), view(101, 123), false);
}
BENCHMARK(BM_ScrollOneLine);

void BM_PageOf22Lines(benchmark::State& state) {
  run(state, view(100, 100), view(122, 122), false);
}
BENCHMARK(BM_PageOf22Lines);

void BM_FullRepaint(benchmark::State& state) {
  const Screen s = view(100, 100);
  run(state, s, s, true);
}
BENCHMARK(BM_FullRepaint);

void BM_UnchangedFrame(benchmark::State& state) {
  const Screen s = view(100, 100);
  run(state, s, s, false);
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace

// The engine made over the xterm-256color description from the terminfo database.
void BM_StartUp(benchmark::State& state) {
  std::string error;
  const std::optional<terminal::TerminalCaps> caps =
      terminal::read_terminal_caps("xterm-256color", error);
  if (!caps) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    TerminalOutput engine(*caps, true);
    benchmark::DoNotOptimize(&engine);
  }
}
BENCHMARK(BM_StartUp);

BENCHMARK_MAIN();
