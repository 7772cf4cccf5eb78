// The frame planner told what changed: its short ways give the plan of the full weighing.
#include "terminal/frame_planner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/delta_between.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_writer.h"

namespace terminal {
namespace {

constexpr int kRows = FramePlanner::kRows;
constexpr int kColumns = FramePlanner::kColumns;

struct Kind {
  const char* name;
  TerminalCaps caps;
};

std::vector<Kind> kinds() {
  std::vector<Kind> v;
  v.push_back({"xterm", xterm_caps()});
  Kind no_bce{"no bce", xterm_caps()};
  no_bce.caps.bce = false;
  v.push_back(no_bce);
  Kind mono{"reverse only", xterm_caps()};
  mono.caps.setaf = mono.caps.setab = "";
  mono.caps.colors = 0;
  mono.caps.bce = false;
  v.push_back(mono);
  Kind corner{"wraps at once", xterm_caps()};
  corner.caps.xenl = false;
  v.push_back(corner);
  Kind region{"region, no line ops", xterm_caps()};
  region.caps.dl = region.caps.il = region.caps.il1 = "";
  region.caps.dl1 = "\x1b[M";
  v.push_back(region);
  Kind no_index{"no index", xterm_caps()};
  no_index.caps.ind = "";
  v.push_back(no_index);
  return v;
}

// Random frames such as an editor makes, each told to the planner as the screen changes would
// tell it: a band of rows moved by one (the text scrolled, a line opened or closed), the row
// past it nearly as the row it comes from, other rows changed in part or whole; now and then a
// frame with no band, or one given only rows. Two planners take the same frames, one weighing
// the told band through its shortcut and one through the full search: the plans, what each
// then takes the terminal to show, and the bytes written for them are the same; and every row
// hash either keeps as known, after each step, is its row's.
TEST(FramePlanner, ToldBandByOneRowPlannedAsByTheFullWeighing) {
  for (const Kind& kind : kinds()) {
    const TerminalStrings strings(kind.caps, true);
    FramePlanner quick(strings), full(strings);
    full.use_shortcut(false);
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto text = [&](console::Cell* row, int from, int to) {
      const auto fg = static_cast<std::uint8_t>(pick(3) ? 7 : pick(8));
      const auto bg = static_cast<std::uint8_t>(pick(3) ? 0 : pick(8));
      for (int c = from; c < to; ++c)
        row[c] = {static_cast<std::uint8_t>(pick(3) ? 'a' + pick(3) : ' '), fg, bg};
    };
    FramePlanner::Cells cells{};
    for (int r = 0; r < kRows; ++r)
      text(&cells[static_cast<std::size_t>(r * kColumns)], 0, pick(60));
    quick.take(cells, ~0u);
    full.take(cells, ~0u);
    std::vector<char> a_bytes(strings.plan_capacity()), b_bytes(strings.plan_capacity());
    int scrolled = 0;
    for (int frame = 0; frame < 600; ++frame) {
      const FramePlanner::Cells before = cells;
      auto row_of = [&](FramePlanner::Cells& c, int r) {
        return &c[static_cast<std::size_t>(r * kColumns)];
      };
      RowShift band;
      if (pick(5) != 0) {
        band.shift = pick(2) ? 1 : -1;
        band.top = pick(kRows - 1) + (band.shift < 0);
        band.bottom = std::min(band.top + pick(kRows), band.shift > 0 ? kRows - 2 : kRows - 1);
        for (int i = 0; i <= band.bottom - band.top; ++i) {
          const int r = band.shift > 0 ? band.top + i : band.bottom - i;
          std::copy_n(row_of(cells, r + band.shift), kColumns, row_of(cells, r));
        }
      }
      for (int n = pick(4); n > 0; --n) {  // rows outside the band changed, in part or whole
        const int r = pick(kRows);
        if (band.covers(r)) continue;
        const int from = pick(kColumns);
        text(row_of(cells, r), pick(2) ? 0 : from, std::min(kColumns, from + pick(kColumns)));
      }
      const ScreenDelta delta = delta_between(before, cells, band);
      const bool told = pick(8) != 0;
      for (FramePlanner* p : {&quick, &full}) {
        if (told)
          p->take(cells, delta);
        else
          p->take(cells, ~0u);
      }
      ASSERT_TRUE(quick.hashes_hold() && full.hashes_hold()) << kind.name << " frame " << frame;
      Scroll a, b;
      const bool a_clears = quick.choose(0, a), b_clears = full.choose(0, b);
      ASSERT_EQ(a_clears, b_clears) << kind.name << " frame " << frame;
      ASSERT_EQ(std::vector<int>({a.active, a.up, a.top, a.bottom, a.shift, a.erase_bg}),
                std::vector<int>({b.active, b.up, b.top, b.bottom, b.shift, b.erase_bg}))
          << kind.name << " frame " << frame;
      if (a_clears) {
        quick.cleared();
        full.cleared();
      } else if (a.active) {
        quick.moved(a);
        full.moved(b);
        scrolled += told && band.any();
      }
      ASSERT_TRUE(quick.hashes_hold() && full.hashes_hold()) << kind.name << " frame " << frame;
      ASSERT_EQ(quick.dirty_mask(), full.dirty_mask()) << kind.name << " frame " << frame;
      ASSERT_TRUE(std::equal(quick.shown(), quick.shown() + FramePlanner::kCells, full.shown()))
          << kind.name << " frame " << frame;
      const Pen pen{pick(kRows), pick(kColumns), -1, -1, a.active ? 0 : -1};
      TerminalWriter wa(strings, quick, a_bytes.data(), pen);
      TerminalWriter wb(strings, full, b_bytes.data(), pen);
      wa.plan(a, 0, 0, Order::in_order);
      wb.plan(b, 0, 0, Order::in_order);
      ASSERT_EQ(std::string(a_bytes.data(), wa.end()), std::string(b_bytes.data(), wb.end()))
          << kind.name << " frame " << frame;
      quick.sent();
      full.sent();
      ASSERT_TRUE(quick.hashes_hold() && full.hashes_hold()) << kind.name << " frame " << frame;
    }
    // The frames moved told bands often enough to have tried the shortcut.
    EXPECT_GT(scrolled, 50) << kind.name;
  }
}

}  // namespace
}  // namespace terminal
