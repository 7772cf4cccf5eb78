// The screen sent to a terminal in few bytes, over the terminal's own strings (terminfo).
//
// The engine keeps what the terminal shows: the 80 by 25 cells (glyph and colours), where its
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
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_reader.h"
#include "platform/rom_console.h"

namespace host {

// The strings of a terminal description that the engine uses, parameterised ones as written in
// the description (the engine expands them), without padding; "" where the terminal has none.
struct TerminalCaps {
  std::string cup, home, cr, cud1, cuu1, cuf1, cub1, cud, cuu, cuf, cub, hpa, vpa;  // motion
  std::string el, clear, ed, dl1, il1, dl, il, csr, ind, sc, rc;  // erasing, scrolling, saving
  std::string ich1, ich;  // blank cells inserted at the cursor, the rest of the row shifted right
  std::string setaf, setab, sgr0, op, rev;                                       // colours
  std::string smcup, rmcup, smkx, rmkx, smam, civis, cnorm, cvvis, ss, se, bel;  // modes
  bool am = false;    // writing the last column moves the cursor on to the next row
  bool xenl = false;  // ... only when the next character comes
  bool bce = false;   // erasing fills with the background colour in force
  int colors = 0;
};

// The caps of terminal type term (nullptr: $TERM) from the terminfo database. Nothing, and why
// in error, when the type is unknown or cannot address the cursor and clear the screen.
std::optional<TerminalCaps> read_terminal_caps(const char* term, std::string& error);

// Expands cap with the parameters a and b into out when cap keeps to the part of the terminfo
// parameter language that motion and scrolling strings use almost everywhere: plain bytes,
// %% , %i (both parameters one more) and %p1%d or %p2%d (a parameter in decimal); false,
// with out unspecified, for anything else. The engine expands its strings this way and leaves
// the rest to the terminfo library: thousands of addresses at start-up, at a fraction of the
// cost.
bool expand_plain_parameters(std::string_view cap, int a, int b, std::string& out);

// A fixed xterm-like set (256 colours, bce, xenl, cursor shapes), for tests.
TerminalCaps xterm_caps();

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

  // The terminal's size, at least 80 by 25 (the screen sits at the top left). A change
  // forgets what the terminal shows.
  void set_size(int rows, int columns);

  // Appends what takes the terminal over (alternate screen, keypad keys), and forgets what it
  // shows, so the next frame repaints all.
  void enter(std::string& out);
  // Appends what gives the terminal back as it was found (scroll region, attributes, cursor and
  // its own shape, keypad, main screen); a terminal without an alternate screen is cleared.
  void leave(std::string& out) const;
  std::string leave_bytes() const;  // the same bytes, for a signal handler to keep

  // Forgets what the terminal shows (after a resize, a stop and continue, foreign output): the
  // next frame clears and repaints the whole screen.
  void invalidate();

  // Appends what makes the terminal show cells and the cursor; nothing when it already does.
  // Allocates nothing once out has grown. rows (bit r for row r) may name the only rows whose
  // cells can differ from the last frame's; the others are not looked at.
  static constexpr std::uint32_t kAllRows = ~std::uint32_t{0};
  void frame(const Cells& cells, const Cursor& cursor, std::string& out,
             std::uint32_t rows = kAllRows);

  void bell(std::string& out) const;
  // Appends a cleared screen with one line of plain ASCII text at the top left (for a
  // terminal too small for the screen); forgets what the terminal shows.
  void notice(std::string_view text, std::string& out);

 private:
  // A string ready to send: a slice of pool_. size 0: the terminal has none.
  struct Seq {
    std::uint32_t at = 0;
    std::uint16_t size = 0;
  };
  struct Glyph {
    char bytes[4] = {};
    std::uint8_t size = 0;
  };
  // What the engine knows of the terminal's cursor, colours and scroll region; -1: not known.
  // column kColumns: the last column was just written, so only a carriage return, home or an
  // address may follow (or, where the terminal wraps late, a character for the next row). The
  // scroll region runs from region_top to the screen's last row.
  struct Pen {
    int row = -1, column = -1;
    int fg = -1, bg = -1;
    int region_top = -1;
  };
  // A plan being written: where its next byte goes and where it leaves the pen.
  struct Writer {
    char* at;
    Pen pen;
    int saved_fg = -1, saved_bg = -1;  // the colours when the cursor was saved
  };
  enum class Step : std::uint8_t { none, absolute, parameter, single, rewrite };
  enum class Start : std::uint8_t { here, cup, home, cr };
  struct Motion {
    Start start = Start::cup;
    Step vertical = Step::none, horizontal = Step::none;
    int cost = 0;
  };
  // Rows top..bottom moved by shift rows (up: row i now shows what row i + shift showed);
  // the rows that come in are cleared in background erase_bg.
  struct Scroll {
    bool active = false;
    bool up = true;
    int top = 0, bottom = 0, shift = 0;
    int erase_bg = 0;
    int benefit = 0;  // the cells it saves drawing, less its own cost
  };
  enum class Colour : std::uint8_t { full, reverse, none };
  // The orders a plan may draw the rows in: top to bottom with the cursor's row last; the
  // nearest row next, the cursor's row last; the cursor's row first, the cursor saved on the
  // way, the nearest next, the cursor restored.
  enum class Order : std::uint8_t { in_order, nearest, saving };

  Seq add(std::string_view bytes);
  Seq expand(const std::string& cap, int a, int b = 0);
  void put(Writer& w, Seq s) const;
  void put(std::string& out, Seq s) const;
  void put_glyph(Writer& w, std::uint16_t cell) const;
  int size_of(Seq s) const;
  void build_tables(const TerminalCaps& caps);
  void build_glyphs(bool utf8);
  void build_styles();
  std::size_t plan_capacity() const;

  std::uint16_t pack(const console::Cell& cell) const;
  std::uint16_t erased() const;  // what an erased cell shows (in the erase background set)
  std::uint16_t erased(int bg) const;
  bool fits_pen(const Pen& pen, std::uint16_t cell) const;
  bool changed(int index) const;
  int next_changed(int base, int from) const;  // the first changed column from from, or 80
  int last_changed(int base) const;            // the last changed column, or -1
  static std::uint64_t row_hash(const std::uint16_t* row);
  static int count_differing(const std::uint16_t* a, const std::uint16_t* b);

  // The frame's steps.
  void take_cells(const Cells& cells, std::uint32_t rows);
  void start_over(std::string& out);
  int clear_benefit() const;
  void clear_screen(std::string& out);
  Scroll find_scroll() const;
  bool can_scroll(int top, int bottom, bool up) const;
  void apply_scroll(const Scroll& s);
  void mark_dirty(bool all_rows);
  void plan(Writer& w, const Scroll& s, const Cursor& cursor, Order order) const;
  void draw_nearest_first(Writer& w, std::array<bool, kRows>& left) const;
  void show_look(const Cursor& cursor, std::string& out);

  // Drawing within a plan.
  void draw_row(Writer& w, int row, int waypoint) const;
  void draw_insertion(Writer& w, int row, int start, int k, int waypoint) const;
  // One cell in its colours; the pen at the end of a run of cells written up to end.
  void put_cell(Writer& w, std::uint16_t cell) const;
  void end_run(Writer& w, int end) const;
  void draw_scroll(Writer& w, const Scroll& s) const;
  void set_region(Writer& w, int top) const;
  int band_cost(int top, int bottom, bool up) const;
  void put_lines(Writer& w, bool remove, int count) const;
  void set_colours(Writer& w, std::uint16_t cell) const;
  void set_erase_bg(Writer& w, int bg) const;
  void save(Writer& w) const;
  void restore(Writer& w, const Cursor& cursor) const;
  bool erase_pays(const Writer& w, int row, int from, int bg) const;
  int insert_pays(int row, int start, int last) const;

  // Cursor motion.
  Motion plan_motion(const Pen& pen, int row, int column) const;
  void move(Writer& w, int row, int column, bool then_write = false) const;
  std::pair<int, Step> vertical(const Pen& pen, int from, int to) const;
  std::pair<int, Step> horizontal(const Pen& pen, int row, int from, int to, int limit) const;
  int rewrite_cost(const Pen& pen, int row, int from, int to, int limit) const;
  void put_vertical(Writer& w, Step step, int from, int to) const;
  void put_horizontal(Writer& w, Step step, int row, int from, int to) const;

  // The terminal's strings, expanded.
  std::string pool_;
  std::string expanded_;  // room for one string being expanded
  Seq cup_[kRows][kColumns], hpa_[kColumns], vpa_[kRows];
  Seq cuf_[kColumns + 1], cub_[kColumns + 1], cud_[kRows + 1], cuu_[kRows + 1];
  Seq dl_[kRows + 1], il_[kRows + 1], csr_[kRows][kRows];
  Seq setaf_[8], setab_[8];
  Seq home_, cr_, cud1_, cuu1_, cuf1_, cub1_, el_, clear_, ed_, dl1_, il1_, ind_, sc_, rc_;
  // Inserting n cells (1..kMaxInsert), the cheaper of ich1 n times and ich; kNever without.
  static constexpr int kMaxInsert = 8;
  Seq ich1_, ich_[kMaxInsert + 1];
  int insert_cost_[kMaxInsert + 1];
  Seq sgr0_, op_, rev_, smcup_, rmcup_, smkx_, rmkx_, smam_, civis_, cnorm_, cvvis_;
  Seq shape_block_, shape_underline_, se_, bel_;
  std::string csr_cap_;  // for the scroll region of a taller terminal, given back on leaving
  std::array<Glyph, 256> glyphs_{};
  std::array<std::uint16_t, 128> styles_{};  // a packed cell's style, by blank, fg, bg
  std::array<std::uint16_t, 256> codes_{};   // its code (0x20 for blanks), | 64 << 8 for blanks
  Colour colour_ = Colour::full;
  bool am_ = false, xenl_ = false, bce_ = false;
  int rows_ = kRows, columns_ = kColumns;
  bool corner_ = false;  // the bottom right cell cannot be written (it would scroll)
  bool wraps_ = false;   // a character after the last column goes to the next row's start

  // What the terminal shows and what the frame wants, as packed cells: code | style << 8.
  Cells last_cells_{};
  bool have_cells_ = false;
  std::array<std::uint16_t, kCells> want_{}, shown_{};
  std::array<std::uint64_t, kRows> want_hash_{}, shown_hash_{};
  std::array<bool, kRows> dirty_{};
  std::array<bool, kRows> taken_{};  // the row's cells came new in this frame
  // Per row, the first and last cell that is not blank in the background 0 (-1: none): what a
  // cleared row would need drawn.
  struct Span {
    std::int8_t first = -1, last = -1;
  };
  std::array<Span, kRows> span_{};
  // The last frame's rows, kept while packing a frame in which rows moved.
  Cells before_cells_{};
  std::array<std::uint16_t, kCells> before_want_{};
  std::array<std::uint64_t, kRows> before_hash_{};
  std::array<Span, kRows> before_span_{};
  Pen pen_;
  bool invalid_ = true;
  bool look_known_ = false;
  Cursor look_;
  // Room for two plans of the largest frame, so that writing one never checks for room.
  std::unique_ptr<char[]> plan_a_, plan_b_;
  int min_forward_ = 0;  // the cost of the cheapest move to the right
};

}  // namespace host
