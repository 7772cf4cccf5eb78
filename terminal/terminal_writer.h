// The writer of a frame's bytes: given the plan (the planner's cells wanted and shown, the rows
// that differ, a band to move), writes into a buffer large enough for any frame what brings the
// terminal there: the band's move, each changed row in runs of cells with the colours set only
// where they change, a blank tail cleared where that is shorter, cells inserted where a line is
// typed into; between runs the cursor takes the cheapest way (an address, a relative step, a
// carriage return, the wrap after the last column, or writing again cells that show right).
// It keeps the pen: what it knows of the terminal's cursor, colours and scroll region.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "terminal/frame_planner.h"
#include "terminal/terminal_strings.h"

namespace terminal {

// What is known of the terminal's cursor, colours and scroll region; -1: not known. column
// kColumns: the last column was just written, so only a carriage return, home or an address may
// follow (or, where the terminal wraps late, a character for the next row). The scroll region
// runs from region_top to the screen's last row.
struct Pen {
  int row = -1, column = -1;
  int fg = -1, bg = -1;
  int region_top = -1;
  bool operator==(const Pen&) const = default;
};

// The orders a plan may draw the rows in: top to bottom with the cursor's row last; the
// nearest row next, the cursor's row last; the cursor's row first, the cursor saved on the
// way, the nearest next, the cursor restored.
enum class Order : std::uint8_t { in_order, nearest, saving };

class TerminalWriter;

// What the writers of one frame learn once and share, when the frame is planned in several row
// orders: the planner's cells stay as they are meanwhile, so a row's first change, blank tail
// and cells to insert, and a row's runs written from a pen come out
// the same in every order. The runs of a row whose changes span kKeptCells or more are kept with
// the pen they started from (at the row's first change) and the pen they left, and copied when
// the row is reached from that pen again.
// BM_TypingWithScreen/cold:0 145.0M instructions each order planned from scratch, 129.6M so;
// BM_CursorDownsWithScreen/cold:0 231.4M, 208.2M so.
class FrameMemo {
 public:
  // Room for capacity bytes of rows.
  explicit FrameMemo(std::size_t capacity)
      : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}
  void clear();  // a new frame

 private:
  friend class TerminalWriter;
  struct Runs {
    int row, waypoint;
    Pen from, after;
    std::size_t at, size;
    bool saved;
    int saved_fg, saved_bg;
  };
  struct RowStart {
    int start, tail;  // the first change, the blank tail
    int k;            // the cells to insert at the first change; -1: not known yet
    int last;         // the last change, known with k
  };
  static constexpr int kRuns = 16;
  static constexpr int kKeptCells = 16;  // rows whose changes span fewer are not kept
  std::array<Runs, kRuns> runs_{};
  int run_count_ = 0;
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_, used_ = 0;
  std::uint32_t known_rows_ = 0;  // bit r: starts_[r] holds row r's start
  std::array<RowStart, TerminalStrings::kRows> starts_{};
};

class TerminalWriter {
 public:
  static constexpr int kRows = TerminalStrings::kRows;
  static constexpr int kColumns = TerminalStrings::kColumns;

  // Writes from at on, the terminal in the state pen.
  // memo: what the writers of this frame in other orders learnt.
  TerminalWriter(const TerminalStrings& strings, const FramePlanner& planner, char* at, Pen pen,
                 FrameMemo* memo = nullptr)
      : t_(strings),
        f_(planner),
        want_(planner.want()),
        shown_(planner.shown()),
        at_(at),
        pen_(pen),
        memo_(memo) {}

  // The whole plan, the cursor left at (row, column).
  void plan(const Scroll& s, int row, int column, Order order);
  // The screen cleared in background 0.
  void clear_screen();

  char* end() const { return at_; }
  const Pen& pen() const { return pen_; }

 private:
  enum class Start : std::uint8_t { here, cup, home, cr };
  struct Motion {
    Start start = Start::cup;
    Step vertical = Step::none, horizontal = Step::none;
    int cost = 0;
  };

  void put(Seq s) { t_.put(at_, s); }
  void put_glyph(std::uint16_t cell) { t_.put_glyph(at_, cell); }
  // Whether the cell can be written with the colours in force.
  static bool fits_pen(const Pen& pen, std::uint16_t cell) {
    const int style = style_of(cell);
    if (style & kBlank) return bg_of(style) == pen.bg;
    return pen.fg >= 0 && pen.bg >= 0 && style == (pen.fg | pen.bg << 3);
  }

  // Rows.
  void draw_in_order(std::uint32_t rows);
  void draw_nearest_first(std::uint32_t left);
  // One copy for every caller, none made for waypoint -1 alone: the saving order calls it with
  // a waypoint on the same key, so both copies ran (a cursor-down at the pseudo-terminal,
  // pty_footprint.py down: 14 lines of code in draw_row so, 10 with one copy).
  [[gnu::noclone]] void draw_row(int row, int waypoint);
  FrameMemo::RowStart row_start(int row) const;
  int cells_to_insert(int row, FrameMemo::RowStart& at) const;
  bool replay_runs(int row, int waypoint);
  void keep_runs(int row, int waypoint, const Pen& from, const char* bytes, bool saved);
  void move_to_run(int row, int start, int k);
  void draw_runs(int row, int start, int k, int tail, int last, int waypoint);
  int blank_tail(int base) const;
  bool erase_tail(int row, int start, int tail, int waypoint);
  void draw_insertion(int row, int start, int k, int waypoint);
  int insert_pays(int row, int start, int last) const;
  bool erase_pays(int row, int from, int bg) const;
  // One cell in its colours; the pen at the end of a run of cells written up to end.
  void put_cell(std::uint16_t cell) {
    if (!fits_pen(pen_, cell)) set_colours(cell);
    put_glyph(cell);
  }
  // Bit 15 of each 16-bit lane of v set where the lane is not 0.
  static std::uint64_t nonzero_lanes(std::uint64_t v) {
    return ((v & 0x7FFF7FFF7FFF7FFFu) + 0x7FFF7FFF7FFF7FFFu) | v;
  }
  [[gnu::noinline]] int put_changed_words(const std::uint16_t* want, const std::uint16_t* shown,
                                          int c, int stop, int bridge) {
    return put_changed<true>(want, shown, c, stop, bridge);
  }
  // The cells of a row from c on that differ from shown, up to stop at most, each in its
  // colours (looked at where the style changes); where it stopped. One pass a cell: a page at
  // the pseudo-terminal (page 20 100) the writer 106,836 instructions a key with a call to the
  // planner's changed() and the colours' check at every cell, 88,348 so.
  // Before bridge, a gap of cells that show right and that the run would reach by writing
  // them again (move_to_run: in the colours in force, no more bytes than a move right) is
  // written at once and the run goes on, as the next run would start there: the spaces
  // between the words of a line. A cursor-down at the pseudo-terminal (down 50 250): see the
  // commit.
  // Words: besides, the cells that differ and fit the pen's colours taken four a word, for a
  // frame of many rows (without a memo: a page, put_changed_words); a frame of a few rows,
  // whose runs are short, runs none of that code. A page at the pseudo-terminal (page 20
  // 100): see the commit.
  template <bool Words = false>
  int put_changed(const std::uint16_t* want, const std::uint16_t* shown, int c, int stop,
                  int bridge) {
    // put_glyph's copy with the table held here: the bytes written could alias the strings'
    // fields, so through put_glyph each cell would read the table's address again.
    const TerminalStrings::Glyph* glyphs = t_.glyph_table();
    char* p = at_;
    int style = -1;
    const int reach = std::min(stop, bridge);  // a gap is bridged only before both
    // The style bytes of a letter and of a blank that the pen's colours fit, in every lane.
    bool words = false;
    std::uint64_t ink = 0, paper = 0;
    auto take_pen = [&] {
      words = Words && pen_.fg >= 0 && pen_.bg >= 0;
      ink = static_cast<std::uint64_t>(pen_.fg | pen_.bg << 3) * 0x0100010001000100u;
      paper = static_cast<std::uint64_t>(kBlank | pen_.bg << 3) * 0x0100010001000100u;
    };
    if constexpr (Words) take_pen();
    while (c < stop) {
      if constexpr (Words && std::endian::native == std::endian::little) {
        // The cells up to the first that shows right or needs other colours, written at once.
        while (words && c + 4 <= stop) {
          std::uint64_t a, b;
          std::memcpy(&a, want + c, sizeof a);
          std::memcpy(&b, shown + c, sizeof b);
          const std::uint64_t high = a & 0xFF00FF00FF00FF00u;
          const std::uint64_t bad =
              (~nonzero_lanes(a ^ b) | (nonzero_lanes(high ^ ink) & nonzero_lanes(high ^ paper))) &
              0x8000800080008000u;
          if (!bad) {  // the common word: its four glyphs one after the other
            for (int i = 0; i < 4; ++i, a >>= 16) {
              const TerminalStrings::Glyph& g = glyphs[a & 0xFF];
              std::memcpy(p, g.bytes, sizeof g.bytes);
              p += g.size;
            }
            c += 4;
            continue;
          }
          for (int n = std::countr_zero(bad) / 16; n > 0; --n, a >>= 16, ++c) {
            const TerminalStrings::Glyph& g = glyphs[a & 0xFF];
            std::memcpy(p, g.bytes, sizeof g.bytes);
            p += g.size;
          }
          break;
        }
        if (c >= stop) break;
      }
      const std::uint16_t cell = want[c];
      if (cell == shown[c]) {
        int j = c, cost = 0;
        while (j < reach && want[j] == shown[j] && fits_pen(pen_, want[j]) &&
               (cost += glyphs[want[j] & 0xFF].size) <= t_.min_forward)
          ++j;
        if (j == c || j >= reach || want[j] == shown[j]) break;
        for (; c < j; ++c) {
          const TerminalStrings::Glyph& g = glyphs[want[c] & 0xFF];
          std::memcpy(p, g.bytes, sizeof g.bytes);
          p += g.size;
        }
        style = -1;
        continue;
      }
      if (style_of(cell) != style) {
        style = style_of(cell);
        if (!fits_pen(pen_, cell)) {
          at_ = p;
          set_colours(cell);
          p = at_;
          if constexpr (Words) take_pen();
        }
      }
      const TerminalStrings::Glyph& g = glyphs[cell & 0xFF];
      std::memcpy(p, g.bytes, sizeof g.bytes);
      p += g.size;
      ++c;
    }
    at_ = p;
    return c;
  }
  void end_run(int end);
  void save();
  void restore(int row, int column);

  // Lines and colours.
  void draw_scroll(const Scroll& s);
  void draw_scroll_within(const Scroll& s);
  void set_region(int top);
  void put_lines(bool remove, int count);
  void set_colours(std::uint16_t cell);
  void set_erase_bg(int bg);

  // Cursor motion.
  // Planned again where asked before in the frame: a memo of the motions (a slot each, stamped
  // with the frame) ran more code in its lookups than it saved, a typed key at the
  // pseudo-terminal (type 100 500) 9,890 instructions a key with it, 9,666 without.
  Motion plan_motion(const Pen& pen, int row, int column) const;
  void move(int row, int column, bool then_write = false);
  // The motion planned, put: inlined into move and draw_scroll, which plans its motions itself;
  // out of line, a cursor move at the pseudo-terminal (pty_footprint.py move 60 50) ran 8 more
  // lines of code.
  [[gnu::always_inline]] void go(const Motion& m, int row, int column);
  // Inlined into plan_motion, their one caller (from the pen's row; from the pen's column; from
  // home and column 0 the steps are taken from the strings' tables): out of line they ran as 7
  // more lines of code on a cursor-down (pty_footprint.py down).
  [[gnu::always_inline]] std::pair<int, Step> vertical(const Pen& pen, int from, int to) const;
  [[gnu::always_inline]] std::pair<int, Step> horizontal(const Pen& pen, int row, int from, int to,
                                                         int limit) const;
  int rewrite_cost(const Pen& pen, int row, int from, int to, int limit) const;
  void put_vertical(Step step, int from, int to);
  void put_horizontal(Step step, int row, int from, int to);

  const TerminalStrings& t_;
  const FramePlanner& f_;
  const std::uint16_t* want_;
  const std::uint16_t* shown_;
  char* at_;
  Pen pen_;
  int saved_fg_ = -1, saved_bg_ = -1;  // the colours when the cursor was saved
  int saves_ = 0;                      // the cursor saved so many times
  FrameMemo* memo_;
};

}  // namespace terminal
