// Direct video speed: one glyph, a full screen of 2000 glyphs, and reading a full screen back,
// in colours that make put_glyph run one, two or three passes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <utility>

#include "console/console.h"
#include "console/font.h"
#include "console/screen_reader.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "support/runtime.h"

namespace {

namespace md = platform::monitor;

// No keys, no bell, a still clock: nothing here waits or asks the outside.
class QuietHost : public platform::HostLink {
 public:
  bool wait_for_input(platform::Machine&) override { return false; }
  void bell() override {}
  platform::TimeOfDay time_of_day() override { return {}; }
};

struct Stack {
  QuietHost host;
  platform::Machine machine{host, console::glyph_table.data()};
  support::Runtime runtime{machine};
  console::Console console{machine, runtime};

  // Colours through the terminal, so the ROM prepares the descriptors as in a real run.
  void colours(std::uint8_t foreground, std::uint8_t background) {
    console.terminal.set_background(background);
    console.terminal.set_foreground(foreground);
  }
  void cursor(std::uint8_t column, std::uint8_t row) {
    console.view.set_monitor_byte(md::kCursorColumn, column);
    console.view.set_monitor_byte(md::kCursorRow, row);
  }
  void draw_screen() {
    for (std::uint8_t row = 0; row < 25; ++row) {
      cursor(0, row);
      for (int column = 0; column < 80; ++column)
        console.video.put_glyph(static_cast<std::uint8_t>(0x20 + (row * 80 + column) % 0x5F));
    }
  }
};

// Colour pairs by the passes they make put_glyph run (and, for reading back, by how many
// planes differ: none for white on black, the editor's colours).
constexpr std::uint8_t kColours[][2] = {
    {7, 0},  // white on black: the glyph pass alone
    {6, 1},  // yellow on blue: glyph and inverse
    {5, 3},  // set, inverse and glyph
};

void BM_PutGlyph(benchmark::State& state) {
  Stack s;
  s.colours(kColours[state.range(0)][0], kColours[state.range(0)][1]);
  s.cursor(0, 12);
  std::uint8_t code = 0x41;
  int column = 0;
  for (auto _ : state) {
    s.console.video.put_glyph(code);
    code = static_cast<std::uint8_t>(code + 1);
    if (++column == 80) {
      column = 0;
      s.cursor(0, 12);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutGlyph)->DenseRange(0, 2)->ArgName("colours");

void BM_DrawFullScreen(benchmark::State& state) {
  Stack s;
  s.colours(6, 1);
  for (auto _ : state) s.draw_screen();
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DrawFullScreen)->Unit(benchmark::kMicrosecond);

// The same screen as the host program draws it: the port log off, each row one run. The
// cells' bytes are left to be stored when something reads them; with stored:1 the planes are
// read after each screen, which stores them.
void BM_DrawFullScreenInRuns(benchmark::State& state) {
  const bool stored = state.range(1) != 0;
  Stack s;
  s.machine.set_port_log(false);
  s.colours(kColours[state.range(0)][0], kColours[state.range(0)][1]);
  std::uint8_t rows[25][80];
  for (int i = 0; i < 2000; ++i) rows[i / 80][i % 80] = static_cast<std::uint8_t>(0x20 + i % 0x5F);
  for (auto _ : state) {
    for (std::uint8_t row = 0; row < 25; ++row) {
      s.cursor(0, row);
      s.console.video.put_glyphs(rows[row], 80);
    }
    if (stored) benchmark::DoNotOptimize(std::as_const(s.machine).video().planes());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DrawFullScreenInRuns)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"colours", "stored"})
    ->Unit(benchmark::kMicrosecond);

void BM_DecodeFullScreen(benchmark::State& state) {
  Stack s;
  s.colours(kColours[state.range(0)][0], kColours[state.range(0)][1]);
  s.draw_screen();
  console::ScreenReader reader;
  std::array<console::Cell, console::ScreenReader::kCells> cells;
  for (auto _ : state) {
    reader.decode_screen(s.machine.video().planes(), cells);
    benchmark::DoNotOptimize(cells);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DecodeFullScreen)->DenseRange(0, 2)->ArgName("colours")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
