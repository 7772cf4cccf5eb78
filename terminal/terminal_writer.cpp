#include "terminal/terminal_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace terminal {

// --- the plan: rows in an order

// 1. in_order: the rows above a moved band first (moving lines does not touch them), the band's
//    move, the rows below; nearest and saving: the band's move first.
// 2. saving: the cursor's row, with the cursor saved where it must end.
// 3. The other rows: in order, or nearest first.
// 4. The cursor's row and the cursor to its place; or the cursor restored.
void TerminalWriter::plan(const Scroll& s, int row, int column, Order order) {
  const std::uint32_t dirty = f_.dirty_mask();
  std::uint32_t left = dirty & ~(1u << row);
  if (order == Order::in_order) {
    const std::uint32_t above = s.active ? left & ((1u << s.top) - 1) : left;
    draw_in_order(above);
    if (s.active) draw_scroll(s);
    draw_in_order(left & ~above);
  } else {
    if (s.active) draw_scroll(s);
    if (order == Order::saving) draw_row(row, column);
    draw_nearest_first(left);
  }
  if (order == Order::saving) {
    restore(row, column);
    return;
  }
  if (dirty >> row & 1u) draw_row(row, -1);
  move(row, column);
}

void TerminalWriter::draw_in_order(std::uint32_t rows) {
  for (; rows; rows &= rows - 1) draw_row(std::countr_zero(rows), -1);
}

// The rows in left, each time the one whose first changed cell is the cheapest to reach
// (the topmost of equals). The rows still left are walked as the mask's bits, their first
// changes taken from the memo, so the loop's code is short: a cursor-down at the pseudo-terminal
// (pty_footprint.py down) 11 lines of code here with the rows and columns kept in arrays, 4 so.
// The last row left is drawn without weighing its motion: a cursor move at the pseudo-terminal
// (move 40 440): see the commit.
void TerminalWriter::draw_nearest_first(std::uint32_t left) {
  while (left) {
    int next = std::countr_zero(left), cheapest = kNever + 1;
    for (std::uint32_t rows = left & (left - 1) ? left : 0; rows; rows &= rows - 1) {
      const int r = std::countr_zero(rows);
      const int column = std::min(row_start(r).start, kColumns - 1);
      const int cost =
          pen_.row == r && pen_.column == column ? 0 : plan_motion(pen_, r, column).cost;
      if (cost < cheapest) {
        cheapest = cost;
        next = r;
      }
    }
    draw_row(next, -1);
    left &= ~(1u << next);
  }
}

namespace {

// The first column from c on where want differs from shown k cells to the left, or kColumns
// (c >= k); four at a time: BM_TypingWithScreen insert_pays and draw_insertion 17.8M
// instructions cell by cell, 6.4M so.
int same_from(const std::uint16_t* want, const std::uint16_t* shown, int k, int c) {
  constexpr int kColumns = TerminalStrings::kColumns;
  while (c + 4 <= kColumns && std::memcmp(want + c, shown + (c - k), 4 * sizeof *want) == 0) c += 4;
  while (c < kColumns && want[c] == shown[c - k]) ++c;
  return c;
}

// The first column from c on, before limit, where want differs from shown, or limit; four
// cells a word, the differing cell found in the word by its lowest differing bit: a cursor-down
// at the pseudo-terminal (down 50 250) 60,033 instructions a key comparing the last word's cells
// one by one, 59,823 so.
int first_difference(const std::uint16_t* want, const std::uint16_t* shown, int c, int limit) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; c + 4 <= limit; c += 4) {
      std::uint64_t a, b;
      std::memcpy(&a, want + c, sizeof a);
      std::memcpy(&b, shown + c, sizeof b);
      if (a != b) return c + std::countr_zero(a ^ b) / 16;
    }
  }
  while (c < limit && want[c] == shown[c]) ++c;
  return c;
}

}  // namespace

// --- a row: runs of cells

// To a run's first cell from where the pen is: by writing again the cells before it that show
// right, where that is no longer than a move. Inline: BM_PagesWithScreen/cold:0 81.9M
// instructions called once a run, 81.5M so.
[[gnu::always_inline]] inline void TerminalWriter::move_to_run(int row, int start, int k) {
  if (pen_.row == row && pen_.column < start &&
      rewrite_cost(pen_, row, pen_.column, start, t_.min_forward) <= t_.min_forward) {
    put_horizontal(Step::rewrite, row, pen_.column, start);
    pen_.column = start;
    return;
  }
  // The late wrap holds only when a character comes next, not an insertion; and it may be
  // lost to a colour change (some terminals forget it): only in colour.
  move(row, start,
       k == 0 && fits_pen(pen_, want_[static_cast<std::size_t>(row * kColumns + start)]));
}

// 1. The row's first change, with the cursor saved on the way there (waypoint >= 0) when it
//    lies before it.
// 2. The row's blank tail: the cells from the last one leftwards that are blanks like it. Where
//    the first change lies in it, the row is cleared to its end instead when that is shorter.
// 3. Cells inserted at the first change may cost less (insert_pays). The pen moves there.
// 4. The runs (draw_runs); a row of many changed cells written before in this frame from the
//    same pen at the same place, in another row order, is copied from the memo instead. A row
//    of a few is written again: a cursor-down at the pseudo-terminal (down 50 250) 46,751
//    instructions a key with no row copied, 41,825 with every row; a typed key's lines of code
//    in the writer (pty_footprint.py type) 114.5 with every row, 106.5 so.
void TerminalWriter::draw_row(int row, int waypoint) {
  FrameMemo::RowStart at = row_start(row);
  if (waypoint >= 0 && waypoint <= at.start) {  // 1.
    move(row, waypoint);
    save();
    waypoint = -1;
  }
  if (at.start == kColumns) return;
  if (at.start >= at.tail && erase_tail(row, at.start, at.tail, waypoint)) return;  // 2.
  const int k = cells_to_insert(row, at);                                           // 3.
  move_to_run(row, at.start, k);
  if (!memo_ || at.last - at.start < FrameMemo::kKeptCells) {  // 4.
    draw_runs(row, at.start, k, at.tail, at.last, waypoint);
    return;
  }
  if (replay_runs(row, waypoint)) return;
  const Pen from = pen_;
  const int saves = saves_;
  char* const bytes = at_;
  draw_runs(row, at.start, k, at.tail, at.last, waypoint);
  keep_runs(row, waypoint, from, bytes, saves_ != saves);
}

// The row's first change and its blank tail.
FrameMemo::RowStart TerminalWriter::row_start(int row) const {
  if (memo_ && (memo_->known_rows_ >> row & 1u))
    return memo_->starts_[static_cast<std::size_t>(row)];
  const int base = row * kColumns;
  FrameMemo::RowStart at;
  at.start = f_.next_changed(base, 0);
  at.tail = blank_tail(base);
  at.k = -1;
  if (memo_) {
    memo_->starts_[static_cast<std::size_t>(row)] = at;
    memo_->known_rows_ |= 1u << row;
  }
  return at;
}

// The cells to insert at the row's first change (at.start). Cells are inserted only there, as
// where a line is typed into: a row that changed in many places would try it at every run.
int TerminalWriter::cells_to_insert(int row, FrameMemo::RowStart& at) const {
  if (at.k >= 0) return at.k;
  at.last = f_.last_changed(row * kColumns);
  // Inserting never pays where writing the cells from the first change to the last costs no
  // more than the least insertion: the changed digits of a status line, a cursor move at the
  // pseudo-terminal (move 40 440): see the commit.
  at.k = at.last - at.start < t_.min_insert ? 0 : insert_pays(row, at.start, at.last);
  if (memo_) memo_->starts_[static_cast<std::size_t>(row)] = at;
  return at.k;
}

// The row's runs as written before from the pen as it is, with the same waypoint: copied.
bool TerminalWriter::replay_runs(int row, int waypoint) {
  for (int i = 0; i < memo_->run_count_; ++i) {
    const FrameMemo::Runs& r = memo_->runs_[static_cast<std::size_t>(i)];
    if (r.row != row || r.waypoint != waypoint || !(r.from == pen_)) continue;
    std::memcpy(at_, memo_->bytes_.get() + r.at, r.size);
    at_ += r.size;
    pen_ = r.after;
    if (r.saved) {
      saved_fg_ = r.saved_fg;
      saved_bg_ = r.saved_bg;
      ++saves_;
    }
    return true;
  }
  return false;
}

void TerminalWriter::keep_runs(int row, int waypoint, const Pen& from, const char* bytes,
                               bool saved) {
  FrameMemo& m = *memo_;
  const auto size = static_cast<std::size_t>(at_ - bytes);
  if (m.run_count_ == FrameMemo::kRuns || m.used_ + size > m.capacity_) return;
  std::memcpy(m.bytes_.get() + m.used_, bytes, size);
  m.runs_[static_cast<std::size_t>(m.run_count_++)] = {row,  waypoint, from,      pen_,     m.used_,
                                                       size, saved,    saved_fg_, saved_bg_};
  m.used_ += size;
}

// The row's runs of changed cells from the first one, at start, where the pen stands: with k
// cells inserted there (draw_insertion), or each run written in turn, with a move to the next.
// From where a run reaches the blank tail, the row is cleared to its end instead when that is
// shorter. With waypoint >= 0, the pen stops at (row, waypoint) on the way and saves the cursor.
// last: the row's last change; past it no run is looked for: a cursor-down at the pseudo-terminal
// (down 50 250) 60,459 instructions a key looking to the row's end, 60,033 so.
void TerminalWriter::draw_runs(int row, int start, int k, int tail, int last, int waypoint) {
  if (k > 0) {
    draw_insertion(row, start, k, waypoint);
    return;
  }
  const std::uint16_t* want = &want_[static_cast<std::size_t>(row * kColumns)];
  const std::uint16_t* shown = &shown_[static_cast<std::size_t>(row * kColumns)];
  const int tail_bg = bg_of(style_of(want[kColumns - 1]));
  // Cells from limit on never count as changed (the corner that cannot be written).
  const int limit = t_.corner && row == kRows - 1 ? kColumns - 1 : kColumns;
  // Gaps are bridged up to the row's last change, before the blank tail (where the row may be
  // cleared instead) and the terminal's edge.
  const int bridge = std::min({tail, t_.columns, last + 1});
  for (;;) {
    // The run: the changed cells from start, in one pass (put_changed), stopping where the
    // blank tail begins (it may be cleared instead) and at the waypoint.
    int c = start;
    for (;;) {
      int stop = limit;
      if (tail > c && tail < stop) stop = tail;
      if (waypoint >= c && waypoint < stop) stop = waypoint;
      c = memo_ ? put_changed(want, shown, c, stop, bridge)
                : put_changed_words(want, shown, c, stop, bridge);
      if (c < stop || c == limit || want[c] == shown[c]) break;  // the run's end
      if (c == tail && c > start && erase_pays(row, c, tail_bg)) break;
      if (c == waypoint) {
        pen_.column = c;
        save();
        waypoint = -1;
      }
    }
    end_run(c);
    // The next run's start (where the tail is cleared, the cell at c itself).
    start = c;
    if (start > last) {
      start = kColumns;
    } else {
      start = first_difference(want, shown, start, limit);
      if (start >= limit) start = kColumns;
    }
    if (waypoint >= 0 && waypoint <= start) {
      move(row, waypoint);
      save();
      waypoint = -1;
    }
    if (start == kColumns) return;
    if (start >= tail && erase_tail(row, start, tail, waypoint)) return;
    move_to_run(row, start, 0);
  }
}

// --- what the writers of a frame share

void FrameMemo::clear() {
  run_count_ = 0;
  used_ = 0;
  known_rows_ = 0;
}

// The row's blank tail: the first of the cells from the last one leftwards that are blanks like
// it (kColumns when the last cell is no blank).
int TerminalWriter::blank_tail(int base) const {
  const std::uint16_t last = want_[static_cast<std::size_t>(base + kColumns - 1)];
  if (!(style_of(last) & kBlank)) return kColumns;
  int tail = kColumns - 1;
  while (tail > 0 && want_[static_cast<std::size_t>(base + tail - 1)] == last) --tail;
  return tail;
}

// Clears the row to its end from the first changed cell start in its blank tail (or from where
// the pen stands in the tail already), when that is shorter than writing the blanks; the
// cursor saved at waypoint (>= 0) after. False when it does not pay.
bool TerminalWriter::erase_tail(int row, int start, int tail, int waypoint) {
  const int tail_bg =
      bg_of(style_of(want_[static_cast<std::size_t>(row * kColumns + kColumns - 1)]));
  const int at =
      pen_.row == row && pen_.column >= tail && pen_.column <= start ? pen_.column : start;
  if (!erase_pays(row, at, tail_bg)) return false;
  move(row, at);
  set_erase_bg(tail_bg);
  put(t_.el);
  if (waypoint >= 0) {
    move(row, waypoint);
    save();
  }
  return true;
}

void TerminalWriter::end_run(int end) {
  pen_.column = end;
  if (end == kColumns && t_.columns == kColumns && t_.am && !t_.xenl) {
    ++pen_.row;  // it wrapped at once (never on the last row: that cell is not written)
    pen_.column = 0;
  } else if (end >= t_.columns) {
    pen_.column = -1;  // at a narrow terminal's edge, waiting to wrap: no column to move from
  }
}

// The row from start on, with k cells inserted there: the rest of the row moves right by k
// cells in the terminal, the k cells are written, then the cells that the shift leaves wrong
// (a mark in the last column, say). The cursor is saved at waypoint (>= 0) on the way.
void TerminalWriter::draw_insertion(int row, int start, int k, int waypoint) {
  const std::uint16_t* want = &want_[static_cast<std::size_t>(row * kColumns)];
  const std::uint16_t* shown = &shown_[static_cast<std::size_t>(row * kColumns)];
  if (t_.ich1.size && k * t_.ich1.size <= t_.size_of(t_.ich[k]))
    for (int i = 0; i < k; ++i) put(t_.ich1);
  else
    put(t_.ich[k]);
  for (int c = start; c <= start + k; ++c) {
    if (c == waypoint) {
      pen_.column = c;
      save();
      waypoint = -1;
    }
    if (c < start + k) put_cell(want[c]);
  }
  pen_.column = start + k;
  for (int c = start + k; c < kColumns;) {
    if (want[c] == shown[c - k]) {
      c = same_from(want, shown, k, c + 1);
      continue;
    }
    move(row, c, fits_pen(pen_, want[c]));
    for (; c < kColumns && want[c] != shown[c - k]; ++c) put_cell(want[c]);
    end_run(c);
  }
  if (waypoint >= 0) {
    move(row, waypoint);
    save();
  }
}

// The cells k (1..TerminalStrings::kMaxInsert) that, inserted at column start, leave most of the
// rest of the row showing right (the terminal then shows from start + k on what it shows now k
// cells to the left), when inserting them, writing them and mending the cells the shift leaves
// wrong (each run with a move to it) costs less than writing the cells from start to the last
// changed one (last, the row's last changed cell); else 0. Typing into a line is the case.
// Not on a terminal wider than the screen (the cells pushed past the last column would show),
// nor on the last row where its last cell is never written.
int TerminalWriter::insert_pays(int row, int start, int last) const {
  if (t_.columns != kColumns || (t_.corner && row == kRows - 1)) return 0;
  const int base = row * kColumns;
  const int plain = last - start + 1;
  const std::uint16_t* want = &want_[static_cast<std::size_t>(base)];
  const std::uint16_t* shown = &shown_[static_cast<std::size_t>(base)];
  int best = 0, best_cost = plain;
  for (int k = 1; k <= TerminalStrings::kMaxInsert && start + k <= last; ++k) {
    // The cells right after the inserted ones must be the first ones moved: a quick no for
    // rows that changed otherwise.
    if (want[start + k] != shown[start] ||
        (start + k + 1 < kColumns && want[start + k + 1] != shown[start + 1]))
      continue;
    int cost = t_.insert_cost[k] + k;
    for (int c = same_from(want, shown, k, start + k); c < kColumns && cost < best_cost;
         c = same_from(want, shown, k, c + 1)) {
      cost += std::min(t_.size_of(t_.hpa[c]), t_.size_of(t_.cup[row][c]));
      for (; c < kColumns && want[c] != shown[c - k]; ++c) ++cost;
    }
    if (cost < best_cost) {
      best = k;
      best_cost = cost;
    }
  }
  return best;
}

// Clearing the rest of the row from column from (all of it blanks in bg) beats writing the
// blanks up to the last changed cell.
bool TerminalWriter::erase_pays(int row, int from, int bg) const {
  if (!t_.el.size ||
      f_.erased(bg) != want_[static_cast<std::size_t>(row * kColumns + kColumns - 1)])
    return false;
  int last = kColumns - 1;
  while (last > from && !f_.changed(row * kColumns + last)) --last;
  int cost = t_.el.size;
  if (t_.colour == Colour::full && pen_.bg != bg) cost += t_.setab[bg].size;
  if (t_.colour == Colour::reverse && pen_.bg != 0) cost += t_.sgr0.size;
  return cost < last - from + 1;
}

// --- lines moved, colours

// The band's rows moved.
// 1. A band above the scroll region: the region from the band's top.
// 2. A band to the last row: moving up from the region's top (set there if need be), line feeds
//    on the last row; else lines deleted or inserted at the band's top.
// 3. A band above the last row: within a scroll region over the band, or as lines deleted at one
//    end of the band and inserted at the other, whichever is shorter.
void TerminalWriter::draw_scroll(const Scroll& s) {
  const int n = s.shift;
  if (s.top < std::max(pen_.region_top, 0)) set_region(s.top);
  const int last = t_.last_row();
  if (s.bottom == last) {
    if (s.up && t_.ind.size && t_.csr[s.top][last].size) {
      if (pen_.region_top != s.top) set_region(s.top);
      // On the last row, in whichever column is the cheapest to reach: the pen's or the first,
      // the motion planned once. A cursor-down at the pseudo-terminal (down 50 250): see the
      // commit.
      if (pen_.row != last || pen_.column >= kColumns) {
        Motion m = plan_motion(pen_, last, 0);
        int column = 0;
        if (pen_.column >= 0 && pen_.column < kColumns) {
          const Motion here = plan_motion(pen_, last, pen_.column);
          if (here.cost < m.cost) {
            m = here;
            column = pen_.column;
          }
        }
        go(m, last, column);
      }
      set_erase_bg(s.erase_bg);
      for (int i = 0; i < n; ++i) put(t_.ind);
      return;
    }
    move(s.top, 0);
    set_erase_bg(s.erase_bg);
    put_lines(s.up, n);
    return;
  }
  draw_scroll_within(s);
}

// A band above the last row: within a scroll region over the band, or as lines deleted at one
// end of the band and inserted at the other, whichever is shorter.
void TerminalWriter::draw_scroll_within(const Scroll& s) {
  const int n = s.shift;
  auto lines_cost = [this, n](bool remove) {
    const Seq many = remove ? t_.dl[n] : t_.il[n];
    const Seq one = remove ? t_.dl1 : t_.il1;
    return std::min(t_.size_of(many), one.size ? one.size * n : kNever);
  };
  const int inner = s.bottom - n + 1;  // where the second step acts, for a move up
  const int first = s.up ? s.top : inner, second = s.up ? inner : s.top;
  int pair = kNever;
  if (lines_cost(true) < kNever && lines_cost(false) < kNever) {
    Pen at_first = pen_;
    pair = plan_motion(pen_, first, 0).cost + lines_cost(true) + lines_cost(false);
    at_first.row = first;
    at_first.column = 0;
    pair += plan_motion(at_first, second, 0).cost;
  }
  int region = kNever;
  if (t_.csr[s.top][s.bottom].size)
    region = t_.csr[s.top][s.bottom].size + t_.size_of(t_.cup[s.top][0]) + lines_cost(s.up) +
             t_.csr[std::max(pen_.region_top, 0)][t_.last_row()].size;
  if (region < pair) {
    const int kept_top = std::max(pen_.region_top, 0);
    put(t_.csr[s.top][s.bottom]);
    pen_.row = pen_.column = -1;  // where a new region leaves the cursor is not defined
    move(s.top, 0);
    set_erase_bg(s.erase_bg);
    put_lines(s.up, n);
    set_region(kept_top);
    return;
  }
  move(first, 0);
  set_erase_bg(s.erase_bg);
  put_lines(true, n);
  move(second, 0);
  put_lines(false, n);
}

// The scroll region from top to the last row.
void TerminalWriter::set_region(int top) {
  put(t_.csr[top][t_.last_row()]);
  pen_.row = pen_.column = -1;  // where a new region leaves the cursor is not defined
  pen_.region_top = top;
}

void TerminalWriter::put_lines(bool remove, int count) {
  const Seq many = remove ? t_.dl[count] : t_.il[count];
  const Seq one = remove ? t_.dl1 : t_.il1;
  if (!one.size || (many.size && many.size < one.size * count)) {
    put(many);
    return;
  }
  for (int i = 0; i < count; ++i) put(one);
}

void TerminalWriter::set_colours(std::uint16_t cell) {
  const int style = style_of(cell);
  const int fg = style & 7, bg = bg_of(style);
  switch (t_.colour) {
    case Colour::full:
      if (!(style & kBlank) && pen_.fg != fg) {
        put(t_.setaf[fg]);
        pen_.fg = fg;
      }
      if (pen_.bg != bg) {
        put(t_.setab[bg]);
        pen_.bg = bg;
      }
      break;
    case Colour::reverse:
      if (pen_.bg != bg) {
        if (bg == 0 || pen_.bg < 0) put(t_.sgr0);
        if (bg != 0) put(t_.rev);
        pen_.fg = 0;
        pen_.bg = bg;
      }
      break;
    case Colour::none:
      pen_.fg = pen_.bg = 0;
      break;
  }
}

void TerminalWriter::set_erase_bg(int bg) {
  switch (t_.colour) {
    case Colour::full:
      if (pen_.bg != bg) {
        put(t_.setab[bg]);
        pen_.bg = bg;
      }
      break;
    case Colour::reverse:
      if (pen_.bg != 0) put(t_.sgr0);
      pen_.fg = pen_.bg = 0;
      break;
    case Colour::none:
      pen_.fg = pen_.bg = 0;
      break;
  }
}

// Some terminals restore the colours with the cursor and some do not: when they changed in
// between, they are not known after the restore.
void TerminalWriter::save() {
  put(t_.sc);
  ++saves_;
  saved_fg_ = pen_.fg;
  saved_bg_ = pen_.bg;
}

void TerminalWriter::restore(int row, int column) {
  put(t_.rc);
  pen_.row = row;
  pen_.column = column;
  if (pen_.fg != saved_fg_ || pen_.bg != saved_bg_) pen_.fg = pen_.bg = -1;
}

void TerminalWriter::clear_screen() {
  set_erase_bg(0);
  if (t_.clear.size) {
    put(t_.clear);
  } else {
    put(t_.home);
    put(t_.ed);
  }
  pen_.row = pen_.column = 0;
}

// --- cursor motion

// The cheapest way to (row, column): an address; or from where the pen is, from a carriage
// return, or from home (tried in that order, the first of equals kept), a vertical step and a
// horizontal one. Where the pen is and a carriage return share the vertical step (from the pen's
// row); a carriage return and home share the horizontal step (from column 0), so of the two
// only the one with the cheaper lead and vertical step is weighed (a carriage return of
// equals). A start is left before a step is weighed where the least it could cost (any vertical
// step a byte; from column 0, from_left) cannot make it cheaper. A page at the pseudo-terminal
// (page 20 100), the motions mostly from a row's end to the next row's first change: see the
// commit.
TerminalWriter::Motion TerminalWriter::plan_motion(const Pen& pen, int row, int column) const {
  Motion best{Start::cup, Step::none, Step::none, t_.size_of(t_.cup[row][column])};
  // From column 0 the horizontal step costs at least this (an address, a step right, or the
  // cells written again, each glyph at least min_glyph bytes).
  const StepCost& to_column = t_.from_left[column];
  const int from_left = std::min(to_column.cost, column * t_.min_glyph);
  // The start from column 0: its lead and vertical step.
  Start left_start = Start::cr;
  Step left_step = Step::none;
  int left_cost = kNever;
  if (pen.row >= 0) {
    const auto [v_cost, v_step] = vertical(pen, pen.row, row);
    if (pen.column >= 0 && pen.column < kColumns &&
        v_cost + (pen.column == 0 ? from_left : 0) < best.cost) {
      const auto [h_cost, h_step] = horizontal(pen, row, pen.column, column, best.cost - v_cost);
      if (v_cost + h_cost < best.cost) best = {Start::here, v_step, h_step, v_cost + h_cost};
    }
    if (t_.cr.size) {
      left_cost = t_.cr.size + v_cost;
      left_step = v_step;
    }
  }
  if (const StepCost& h = t_.from_home[row]; h.cost < left_cost) {
    left_start = Start::home;
    left_cost = h.cost;
    left_step = h.step;
  }
  if (left_cost + from_left < best.cost) {
    // From column 0: the address or the step right, or the cells written again.
    StepCost h = to_column;
    if (column > 0) {
      const int rewrite =
          rewrite_cost(pen, row, 0, column, std::min(h.cost, best.cost - left_cost) - 1);
      if (rewrite < h.cost) h = {rewrite, Step::rewrite};
    }
    if (left_cost + h.cost < best.cost) best = {left_start, left_step, h.step, left_cost + h.cost};
  }
  return best;
}

// then_write: a character in the colours in force is written next, so after the last column the
// next row's start costs nothing where the terminal wraps late.
void TerminalWriter::move(int row, int column, bool then_write) {
  if (pen_.row == row && pen_.column == column) return;
  if (then_write && t_.wraps && pen_.column == kColumns && pen_.row >= 0 && row == pen_.row + 1 &&
      column == 0) {
    pen_.row = row;
    pen_.column = 0;
    return;
  }
  go(plan_motion(pen_, row, column), row, column);
}

// The motion m to (row, column) from where the pen is.
inline void TerminalWriter::go(const Motion& m, int row, int column) {
  if (m.start == Start::cup) {
    put(t_.cup[row][column]);
  } else {
    // The lead, then the steps from where it leaves the cursor: one copy of each put.
    if (m.start != Start::here) put(m.start == Start::home ? t_.home : t_.cr);
    put_vertical(m.vertical, m.start == Start::home ? 0 : pen_.row, row);
    put_horizontal(m.horizontal, row, m.start == Start::here ? pen_.column : 0, column);
  }
  pen_.row = row;
  pen_.column = column;
}

// Relative moves up stop at the top of the scroll region: across it only an absolute move.
inline std::pair<int, Step> TerminalWriter::vertical(const Pen& pen, int from, int to) const {
  if (to < from && from >= pen.region_top && to < pen.region_top) [[unlikely]]
    return {t_.size_of(t_.vpa[to]), Step::absolute};
  const StepCost& v = t_.row_steps[from][to];
  return {v.cost, v.step};
}

// On row, from one column to another; limit: what the step must cost less than to be of use.
inline std::pair<int, Step> TerminalWriter::horizontal(const Pen& pen, int row, int from, int to,
                                                       int limit) const {
  if (from == to) return {0, Step::none};
  std::pair<int, Step> best{t_.size_of(t_.hpa[to]), Step::absolute};
  const TerminalStrings::Relative& r = to > from ? t_.right[to - from] : t_.left[from - to];
  if (r.cost < best.first) best = {r.cost, r.single ? Step::single : Step::parameter};
  if (to > from) {
    const int rewrite = rewrite_cost(pen, row, from, to, std::min(best.first, limit) - 1);
    if (rewrite < best.first) best = {rewrite, Step::rewrite};
  }
  return best;
}

// The bytes of writing cells [from, to) of row again in the colours in force, or kNever when one
// needs other colours or the bytes pass limit. The cells show right already: they are either
// unchanged or drawn earlier in the frame (a row is drawn left to right, whole, before the next).
int TerminalWriter::rewrite_cost(const Pen& pen, int row, int from, int to, int limit) const {
  int cost = 0;
  for (int c = from; c < to; ++c) {
    const std::uint16_t cell = want_[static_cast<std::size_t>(row * kColumns + c)];
    if (!fits_pen(pen, cell)) return kNever;
    cost += t_.glyph_size(cell);
    if (cost > limit) return kNever;
  }
  return cost;
}

// A step's string put once, or n times for the single step.
void TerminalWriter::put_vertical(Step step, int from, int to) {
  if (step == Step::none) return;
  const bool down = to > from;
  const int n = down ? to - from : from - to;
  if (step == Step::single) {
    const Seq one = down ? t_.cud1 : t_.cuu1;
    for (int i = 0; i < n; ++i) put(one);
    return;
  }
  put(step == Step::absolute ? t_.vpa[to] : down ? t_.cud[n] : t_.cuu[n]);
}

void TerminalWriter::put_horizontal(Step step, int row, int from, int to) {
  if (step == Step::none) return;
  if (step == Step::rewrite) {
    for (int c = from; c < to; ++c) put_glyph(want_[static_cast<std::size_t>(row * kColumns + c)]);
    return;
  }
  const bool right = to > from;
  const int n = right ? to - from : from - to;
  if (step == Step::single) {
    const Seq one = right ? t_.cuf1 : t_.cub1;
    for (int i = 0; i < n; ++i) put(one);
    return;
  }
  put(step == Step::absolute ? t_.hpa[to] : right ? t_.cuf[n] : t_.cub[n]);
}

}  // namespace terminal
