#include "terminal/terminal_output.h"

#include <algorithm>

#include "console/code_page.h"

namespace terminal {

TerminalOutput::TerminalOutput(const TerminalCaps& caps, bool utf8)
    : strings_(caps, utf8), memo_(strings_.plan_capacity()) {
  const std::size_t capacity = strings_.plan_capacity();
  // Not cleared: a frame writes before it reads, and pages never written cost nothing.
  plan_a_ = std::make_unique_for_overwrite<char[]>(capacity);
  plan_b_ = std::make_unique_for_overwrite<char[]>(capacity);
}

// --- taking over and giving back

// A terminal that shows the whole screen keeps the whole view, without a pan, until it is
// smaller again: a frame need not set them.
void TerminalOutput::set_size(int rows, int columns) {
  if (rows != strings_.rows || columns != strings_.columns) invalidate();
  strings_.set_size(rows, columns);
  if (!smaller_than_screen()) {
    pan_ = Pan{};
    view_ = View::whole();
  }
}

void TerminalOutput::enter(std::string& out) {
  strings_.put(out, strings_.smcup);
  strings_.put(out, strings_.smkx);
  strings_.put(out, strings_.paste_on);
  invalidate();
}

void TerminalOutput::leave(std::string& out) const {
  out += leave_bytes();
}

std::string TerminalOutput::leave_bytes() const {
  std::string bytes;
  if (!strings_.csr_cap.empty())
    if (const char* s = expand_with_terminfo(strings_.csr_cap, 0, strings_.rows - 1)) bytes += s;
  for (Seq s : {strings_.sgr0, strings_.op, strings_.cnorm, strings_.se, strings_.rmkx,
                strings_.paste_off, strings_.rmcup})
    strings_.put(bytes, s);
  // Without a screen of its own the editor's stays: cleared, so what follows starts at the top.
  if (!strings_.smcup.size) {
    strings_.put(bytes, strings_.clear.size ? strings_.clear : strings_.home);
    if (!strings_.clear.size) strings_.put(bytes, strings_.ed);
  }
  return bytes;
}

void TerminalOutput::invalidate() {
  invalid_ = true;
  view_known_ = false;
  pen_ = Pen{};
  look_known_ = false;
}

void TerminalOutput::bell(std::string& out) const {
  strings_.put(out, strings_.bel);
}

void TerminalOutput::notice(std::string_view text, std::string& out) {
  strings_.put(out, strings_.sgr0);
  if (strings_.clear.size) {
    strings_.put(out, strings_.clear);
  } else {
    strings_.put(out, strings_.home);
    strings_.put(out, strings_.ed);
  }
  out.append(text);
  invalidate();
}

// --- a frame

// 0. On a terminal smaller than the screen, the view step: the part of the screen it shows.
// 1. Take the new cells; the planner packs the rows that differ from the last frame's.
// 2. After invalidate: reset the attributes and scroll region, clear. Else the planner finds a
//    band of rows that moved, moved in the terminal, or a clear when most cells become blank,
//    whichever saves more.
// 3. Draw what still differs (draw).
// 4. The cursor's look.
void TerminalOutput::frame(const Cells& cells, const Cursor& wanted, std::string& out,
                           std::uint32_t rows) {
  Cursor cursor = wanted;
  cursor.row = std::clamp(cursor.row, 0, kRows - 1);
  cursor.column = std::clamp(cursor.column, 0, kColumns - 1);
  const Cells* shown = &cells;
  if (smaller_than_screen()) {  // 0.
    const View next =
        follow(strings_.view_rows, strings_.view_columns, cursor.row, cursor.column, view_);
    rows = view_step(cells, next, rows);
    cursor.row = std::max(next.terminal_row(cursor.row), 0);
    cursor.column -= next.column_offset;
    shown = &view_cells_;
  }
  planner_.take(*shown, rows);  // 1.
  plan_frame(cursor, out);
}

// Told what changed on the screen: the planner compares and searches nothing. Through a view,
// the terminal's rows are not the screen's, so the planner compares them and finds the pan's
// band itself.
void TerminalOutput::frame(const Cells& cells, const Cursor& wanted, std::string& out,
                           const ScreenDelta& delta) {
  if (smaller_than_screen()) return frame(cells, wanted, out, delta.rows);
  Cursor cursor = wanted;
  cursor.row = std::clamp(cursor.row, 0, kRows - 1);
  cursor.column = std::clamp(cursor.column, 0, kColumns - 1);
  planner_.take(cells, delta);  // 1.
  plan_frame(cursor, out);
}

void TerminalOutput::frame(const Cursor& wanted, std::string& out, const ScreenDelta& delta) {
  if (smaller_than_screen() || !planner_.has_screen()) [[unlikely]] {
    frame_in_one_array(wanted, out, delta);
    return;
  }
  Cursor cursor = wanted;
  cursor.row = std::clamp(cursor.row, 0, kRows - 1);
  cursor.column = std::clamp(cursor.column, 0, kColumns - 1);
  planner_.take(delta);  // 1.
  plan_frame(cursor, out);
}

void TerminalOutput::frame_in_one_array(const Cursor& cursor, std::string& out,
                                        const ScreenDelta& delta) {
  Cells cells;
  for (int r = 0; r < kRows; ++r)
    std::copy_n(delta.row_cells(r), kColumns, &cells[static_cast<std::size_t>(r * kColumns)]);
  frame(cells, cursor, out, delta);
}

void TerminalOutput::plan_frame(const Cursor& cursor, std::string& out) {
  Scroll scroll;
  if (invalid_) {
    start_over(out);
  } else if (planner_.choose(pen_.region_top, scroll)) {
    clear_screen(out);
  } else if (scroll.active) {
    planner_.moved(scroll);
  }
  // A band moved is sent even when it leaves no row to draw.
  if (scroll.active || planner_.dirty_rows() > 0 || pen_.row != cursor.row ||
      pen_.column != cursor.column)
    draw(scroll, cursor, out);
  show_look(cursor, out);
}

// The terminal's rows as the view next shows them (rows past the terminal's last, and columns
// past its edge, as blanks that are never drawn); the rows whose cells may differ from the last
// view's: all of them when the view moved, else those of the screen rows named in rows. A pan
// is kept as the move the terminal can make of it.
std::uint32_t TerminalOutput::view_step(const Cells& cells, const View& next, std::uint32_t rows) {
  pan_ = view_known_ ? pan_between(view_, next) : Pan{};
  const bool moved = !view_known_ || next != view_;
  view_ = next;
  view_known_ = true;
  std::uint32_t mapped = 0;
  for (int t = 0; t < kRows; ++t) {
    console::Cell* to = &view_cells_[static_cast<std::size_t>(t * kColumns)];
    const int r = t < next.rows ? next.row_of[static_cast<std::size_t>(t)] : -1;
    if (!moved && (r < 0 || !(rows >> r & 1u))) continue;
    mapped |= 1u << t;
    if (r < 0) {
      std::fill_n(to, kColumns, console::Cell{});
      continue;
    }
    const console::Cell* from = &cells[static_cast<std::size_t>(r * kColumns + next.column_offset)];
    std::copy_n(from, next.columns, to);
    // Past the edge, the row's last blank goes on, so the row can still be cleared to its end.
    const console::Cell edge = to[next.columns - 1];
    std::fill(to + next.columns, to + kColumns,
              console::is_blank_code(edge.code) ? edge : console::Cell{});
  }
  return mapped;
}

// Rows top to bottom with the cursor's row last; in a frame of a few rows, where the moves are
// most of the bytes, also in the other orders; the shortest is sent. Each leaves the cursor
// where it must be.
void TerminalOutput::draw(const Scroll& scroll, const Cursor& cursor, std::string& out) {
  char* best = plan_a_.get();
  char* spare = plan_b_.get();
  const int dirty_rows = planner_.dirty_rows();
  const bool orders = dirty_rows > 0 && dirty_rows <= 4;
  // Without a band to move, and with one row to draw besides the cursor's, the nearest row
  // first is that row first: the plan in order.
  const int others = dirty_rows - planner_.dirty()[static_cast<std::size_t>(cursor.row)];
  memo_.clear();
  std::size_t size = 0;
  Pen after;
  // The orders planned in one loop, the writer's code there once for all of them: a cursor-down
  // at the pseudo-terminal (pty_footprint.py down) 14 lines of code here with a writer for the
  // first order and one for the others, 11 so.
  for (Order order : {Order::in_order, Order::nearest, Order::saving}) {
    if (order != Order::in_order) {
      if (!orders) break;
      if (order == Order::nearest && !scroll.active && others <= 1) continue;
      if (order == Order::saving && !(strings_.sc.size && strings_.rc.size)) continue;
    }
    TerminalWriter w(strings_, planner_, spare, pen_, orders ? &memo_ : nullptr);
    w.plan(scroll, cursor.row, cursor.column, order);
    const auto w_size = static_cast<std::size_t>(w.end() - spare);
    if (order != Order::in_order && w_size >= size) continue;
    size = w_size;
    after = w.pen();
    std::swap(best, spare);
  }
  out.append(best, size);
  pen_ = after;
  planner_.sent();
}

// Plain attributes, wrapping at the margin, and the scroll region over the 25 rows (the whole
// screen, or the top of a taller one, so that moving lines never touches the rows below); then a
// clear.
void TerminalOutput::start_over(std::string& out) {
  pen_ = Pen{};
  if (strings_.colour != Colour::none) strings_.put(out, strings_.sgr0);
  if (strings_.colour == Colour::reverse) pen_.fg = pen_.bg = 0;
  strings_.put(out, strings_.smam);
  strings_.put(out, strings_.csr[0][strings_.last_row()]);
  pen_.region_top = 0;
  clear_screen(out);
  invalid_ = false;
}

void TerminalOutput::clear_screen(std::string& out) {
  TerminalWriter w(strings_, planner_, plan_a_.get(), pen_);
  w.clear_screen();
  out.append(plan_a_.get(), static_cast<std::size_t>(w.end() - plan_a_.get()));
  pen_ = w.pen();
  planner_.cleared();
}

// The cursor's look, where it is not known or changed.
void TerminalOutput::change_look(const Cursor& cursor, std::string& out) {
  const bool block = cursor.shape == platform::CursorShape::block;
  if (!cursor.visible) {
    strings_.put(out, strings_.civis);
  } else if (strings_.shape_block.size) {
    if (!look_known_ || !look_.visible) strings_.put(out, strings_.cnorm);
    strings_.put(out, block ? strings_.shape_block : strings_.shape_underline);
  } else {
    // Without shapes: the "very visible" cursor (often a block) and the normal one.
    strings_.put(out, block && strings_.cvvis.size ? strings_.cvvis : strings_.cnorm);
  }
  look_known_ = true;
  look_ = cursor;
}

}  // namespace terminal
