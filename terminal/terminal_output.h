// The screen sent to a terminal in few bytes, over the terminal's own strings (terminfo).
//
// The back end keeps what the terminal shows: the 80 by 25 cells (glyph and colours), where its
// cursor is, the colours in force, the scroll region and the cursor's look. Given the next
// screen and cursor it appends to a buffer what brings the terminal there, so the caller sends
// a frame with one write:
//   - a band of rows that moved up or down as a whole is moved in the terminal, then only the
//     rows that came in (or a cell or two that differ) are drawn. A band down to the last row
//     moves up by line feeds on that row within a scroll region from the band's top, which is
//     kept for the next time (the editor's text area); else lines are deleted and inserted;
//   - when most cells become blank the screen is cleared first;
//   - changed cells are drawn in runs, left to right, the colours set only where they change,
//     a blank tail cleared to the end of the row where that is shorter;
//   - between runs the cursor takes the cheapest way: an address (ESC [ ; 14 H for row 1 where
//     the address has the ANSI form), a relative move, a carriage return, the wrap after the
//     last column, or writing again cells that already show right (so a prompt such as
//     "File ? " reaches the terminal with its last blank when the cursor stands after it);
//   - the rows are drawn top to bottom with the cursor's row last, so the cursor often ends
//     where it must be; in a frame of a few rows also nearest first, or with the cursor's row
//     first and the cursor saved on the way (sc) and restored at the end (rc): the shortest.
//
// The terminal must pass output through as it is (OPOST off: a line feed stays a line feed).
// Blank cells (codes 0x00, 0x20, 0x7F, 0xFF) show as a space in their background colour.
//
// Its parts, one job each: terminal_caps (the terminfo description), terminal_strings (its
// strings expanded once), frame_planner (the screen now against the screen last sent, with
// row_moves, the one detector of moved rows), terminal_writer (the bytes: cursor motion,
// colours, runs). This class drives them, one frame at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen_reader.h"
#include "platform/rom_console.h"
#include "terminal/frame_planner.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_strings.h"
#include "terminal/terminal_writer.h"
#include "terminal/viewport.h"

namespace terminal {

class TerminalOutput {
 public:
  static constexpr int kRows = console::ScreenReader::kRows;
  static constexpr int kColumns = console::ScreenReader::kColumns;
  static constexpr int kCells = console::ScreenReader::kCells;
  using Cells = std::array<console::Cell, kCells>;

  // Where the cursor stands (0-based, kept within the screen) and how it looks.
  struct Cursor {
    int row = 0;
    int column = 0;
    bool visible = true;
    platform::CursorShape shape = platform::CursorShape::block;
    bool operator==(const Cursor&) const = default;
  };

  // utf8: glyphs as their Unicode characters in UTF-8, else as plain ASCII stand-ins. Expands
  // every parameterised string once, here; caps needs cup and clear (or home and ed).
  TerminalOutput(const TerminalCaps& caps, bool utf8);
  TerminalOutput(const TerminalOutput&) = delete;  // its parts refer to each other
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // The terminal's size. At least 80 by 25 the screen sits at its top left; a smaller one shows
  // the part of it that viewport.h chooses, following the cursor. A change forgets what the
  // terminal shows.
  void set_size(int rows, int columns);

  // Appends what takes the terminal over (alternate screen, keypad keys, pastes marked), and
  // forgets what it shows, so the next frame repaints all.
  void enter(std::string& out);
  // Appends what gives the terminal back as it was found (scroll region, attributes, cursor and
  // its own shape, keypad, pastes unmarked, main screen); a terminal without an alternate screen is
  // cleared.
  void leave(std::string& out) const;
  std::string leave_bytes() const;  // the same bytes, for a signal handler to keep

  // Forgets what the terminal shows (after a resize, a stop and continue, foreign output): the
  // next frame clears and repaints the whole screen.
  void invalidate();

  // Appends what makes the terminal show cells and the cursor; nothing when it already does.
  // Allocates nothing once out has grown. rows (bit r for row r) may name the only rows whose
  // cells can differ from the last frame's; the others are not looked at. cells and cursor are
  // the machine's screen; on a terminal smaller than it they pass the view step first.
  static constexpr std::uint32_t kAllRows = ~std::uint32_t{0};
  void frame(const Cells& cells, const Cursor& cursor, std::string& out,
             std::uint32_t rows = kAllRows);
  // The same, told what changed since the last frame's cells (FramePlanner::take): no row is
  // compared and no move searched for.
  void frame(const Cells& cells, const Cursor& cursor, std::string& out, const ScreenDelta& delta);
  // The same, the cells read where delta holds them (its cells set): copied into one array only
  // where the frame needs that (a terminal smaller than the screen, the first screen).
  void frame(const Cursor& cursor, std::string& out, const ScreenDelta& delta);

  // The part of the screen the last frame showed, and the vertical pan that brought it there
  // (inactive when the view did not slide).
  const View& view() const { return view_; }
  const Pan& pan() const { return pan_; }

  void bell(std::string& out) const;
  // Appends a cleared screen with one line of plain ASCII text at the top left (for a
  // terminal too small for the screen); forgets what the terminal shows.
  void notice(std::string_view text, std::string& out);

 private:
  void plan_frame(const Cursor& cursor, std::string& out);
  [[gnu::cold, gnu::noinline]] void frame_in_one_array(const Cursor& cursor, std::string& out,
                                                       const ScreenDelta& delta);
  bool smaller_than_screen() const {
    return strings_.view_rows < kRows || strings_.view_columns < kColumns;
  }
  // The rare steps of a frame out of line, so that a frame's common path runs few lines of
  // code: a cursor-down at the pseudo-terminal (pty_footprint.py down) 7 lines of code in
  // plan_frame with them inlined there, 4 so.
  [[gnu::cold, gnu::noinline]] void start_over(std::string& out);
  [[gnu::noinline]] void clear_screen(std::string& out);
  void draw(const Scroll& scroll, const Cursor& cursor, std::string& out);
  void show_look(const Cursor& cursor, std::string& out) {
    if (!look_known_ || look_.visible != cursor.visible ||
        (cursor.visible && look_.shape != cursor.shape))
      change_look(cursor, out);
  }
  [[gnu::cold, gnu::noinline]] void change_look(const Cursor& cursor, std::string& out);
  std::uint32_t view_step(const Cells& cells, const View& next, std::uint32_t rows);

  TerminalStrings strings_;
  FramePlanner planner_{strings_};
  Pen pen_;
  bool invalid_ = true;
  bool look_known_ = false;
  Cursor look_;
  // The view step: the screen's cells as the terminal shows them, row for row.
  View view_ = View::whole();
  bool view_known_ = false;  // view_cells_ holds the last view's cells
  Pan pan_;
  Cells view_cells_{};
  // Room for two plans of the largest frame, so that writing one never checks for room.
  std::unique_ptr<char[]> plan_a_, plan_b_;
  FrameMemo memo_;  // what the frame's plans in several orders share
};

}  // namespace terminal
