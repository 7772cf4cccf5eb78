// The frame planner: "the screen now" against "the screen last sent", as packed cells, turned
// into a plan: the rows that differ, a band of rows that moved (found by the one moved-row
// detector, row_moves.h), or a clear when most of the screen goes blank. The writer
// (terminal_writer.h) turns the plan into bytes; once they are sent, sent() makes what the
// terminal shows the screen now.
//
// Invariant: shown() is, cell by cell, what the terminal shows after the bytes of every plan so
// far (kUnknown where that cannot be known), provided each plan's bytes were written in full.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen_reader.h"
#include "terminal/row_moves.h"
#include "terminal/terminal_strings.h"

namespace terminal {

// Rows top..bottom moved by shift rows (up: row i now shows what row i + shift showed);
// the rows that come in are cleared in background erase_bg.
struct Scroll {
  bool active = false;
  bool up = true;
  int top = 0, bottom = 0, shift = 0;
  int erase_bg = 0;
  int benefit = 0;  // the cells it saves drawing, less its own cost
};

// A packed cell is code | style << 8. Style: fg in bits 0-2 and bg in bits 3-5; a blank has
// kBlank set and fg 0, since its foreground does not show; kUnknown matches nothing that a
// frame wants (a cell erased in the terminal's own default colours, or never drawn).
inline constexpr int kBlank = 0x40;
inline constexpr int kUnknown = 0x80;
constexpr int style_of(std::uint16_t cell) {
  return cell >> 8;
}
constexpr int bg_of(int style) {
  return (style >> 3) & 7;
}

class FramePlanner {
 public:
  static constexpr int kRows = TerminalStrings::kRows;
  static constexpr int kColumns = TerminalStrings::kColumns;
  static constexpr int kCells = TerminalStrings::kCells;
  using Cells = std::array<console::Cell, kCells>;

  explicit FramePlanner(const TerminalStrings& strings);
  FramePlanner(const FramePlanner&) = delete;  // want_ and shown_ point into its own stores
  FramePlanner& operator=(const FramePlanner&) = delete;

  // Takes the screen now; rows (bit r for row r) may name the only rows whose cells can
  // differ from the last screen taken. Then notes the rows that differ from what is shown. The
  // rows named are compared with the last screen's and moves are searched for.
  void take(const Cells& cells, std::uint32_t rows);
  // The same, told what changed since the last screen taken: the band's rows are taken packed
  // from the last screen's, only the columns that changed are packed, and the band is the one
  // move choose() weighs; nothing is compared or searched for.
  void take(const Cells& cells, const ScreenDelta& delta);
  // The same, the cells read where delta holds them (its cells set), once a screen was taken.
  void take(const ScreenDelta& delta);
  bool has_screen() const { return have_packed_; }  // a screen was taken
  // The terminal's screen was cleared in background 0.
  void cleared();
  // The cheapest step before drawing: clear the screen (true), or move the band returned in
  // scroll (active), or neither. region_top: the scroll region in force.
  bool choose(int region_top, Scroll& scroll);
  // Off: a band told moved by one row is weighed as any other (for tests of the shortcut).
  void use_shortcut(bool on) { shortcut_ = on; }
  // Every row hash kept as known is its row's (for tests of the hashes found when asked for).
  bool hashes_hold() const;
  // The terminal's rows moved as s says: shown() follows, every row is looked at again.
  void moved(const Scroll& s);
  // The plan's bytes were sent: the terminal shows the screen now.
  void sent();

  const std::uint16_t* want() const { return want_; }
  const std::uint16_t* shown() const { return shown_; }
  const std::array<bool, kRows>& dirty() const { return dirty_; }
  std::uint32_t dirty_mask() const { return dirty_mask_; }  // dirty() as bits, bit r for row r
  int dirty_rows() const { return dirty_count_; }
  bool changed(int index) const {
    return want_[static_cast<std::size_t>(index)] != shown_[static_cast<std::size_t>(index)] &&
           !(t_.corner && index == kCells - 1);
  }
  int next_changed(int base, int from) const;  // the first changed column from from, or 80
  int last_changed(int base) const;            // the last changed column, or -1
  std::uint16_t erased(int bg) const;          // what an erased cell shows

 private:
  // Per row, the first and last cell that is not blank in the background 0 (-1: none): what
  // a cleared row would need drawn.
  struct Span {
    std::int8_t first = -1, last = -1;
  };
  using Packed = std::array<std::uint16_t, kCells>;
  // A screen's packed rows lie in a store with room for kSlack rows on either side of them, so
  // that a band over most of the rows moves by where the rows start (slide_rows).
  static constexpr int kSlack = 32;
  static constexpr int kStoreCells = (kRows + 2 * kSlack) * kColumns;
  using Hashes = std::array<std::uint64_t, kRows>;

  void build_styles();
  // The bits in which the word of four cells at want and the one shown differ; shown: the
  // distance from want_ to shown_.
  static std::uint64_t differing_bits(const std::uint16_t* want, std::ptrdiff_t shown);
  std::uint16_t pack(const console::Cell& cell) const;
  // With forms (the row's cells' forms), packed through by_form_.
  void pack_row(int r, const console::Cell* row, const platform::CellForm* forms = nullptr);
  template <bool kForms>
  void pack_fours(std::uint16_t* packed, const console::Cell* row, const platform::CellForm* forms,
                  int first, int last);
  std::uint16_t pack_form(platform::CellForm form, const console::Cell& cell);
  // known_same: rows known to show as wanted, not compared.
  void mark_dirty(bool all_rows, std::uint32_t known_same = 0);
  void settle_outside();
  int clear_benefit(int to_beat) const;
  Scroll find_scroll(int region_top);
  bool told_by_one() const;
  Scroll weigh_told_by_one(int region_top);
  int over_cleared(int r) const;
  void move_packed_rows(int top, int n, int shift);
  // spare: rows outside the band whose cells are written over next, not kept (the rows a move
  // clears: pty_instructions.py down 50 250 36,057 instructions a key kept, 36,028 not).
  static void slide_rows(std::uint16_t* store, std::uint16_t*& rows, int top, int bottom, int shift,
                         std::uint32_t spare = 0);
  void take_near_row(const ScreenDelta& delta, int r, int shift);
  void pack_columns(int r, const console::Cell* row, int first, int last,
                    const platform::CellForm* forms = nullptr);
  void note_span(int r) { span_stale_ |= 1u << r; }
  void find_spans() const;
  void consider(Scroll& best, int region_top, int top, int bottom, int shift, bool up, int* diff,
                int* fresh) const;
  bool band_is_exact(const Scroll& s) const;
  Scroll exact_band(Scroll best) const;
  int band_cost(int region_top, int top, int bottom, bool up) const;
  bool can_scroll(int region_top, int top, int bottom, bool up) const;
  static std::uint64_t row_hash(const std::uint16_t* row);
  static std::uint64_t hash_row(Hashes& hashes, std::uint32_t& hashed, const std::uint16_t* rows,
                                int r);
  std::uint64_t want_hash(int r) const {
    return want_hashed_ >> r & 1u ? want_hash_[static_cast<std::size_t>(r)]
                                  : hash_row(want_hash_, want_hashed_, want_, r);
  }
  std::uint64_t shown_hash(int r) const {
    return shown_hashed_ >> r & 1u ? shown_hash_[static_cast<std::size_t>(r)]
                                   : hash_row(shown_hash_, shown_hashed_, shown_, r);
  }
  void hash_rows() const;
  static int count_differing(const std::uint16_t* a, const std::uint16_t* b);
  static int count_other_than(const std::uint16_t* a, std::uint16_t cell);
  int over_shown(int r) const;
  int near_count(int pair) const;
  void shown_rows_changed(std::uint32_t rows) { near_known_ &= ~(rows | rows >> 1); }

  const TerminalStrings& t_;
  std::array<std::uint16_t, 128> styles_{};  // a packed cell's style, by blank, fg, bg
  std::array<std::uint16_t, 256> codes_{};   // its code (0x20 for blanks), | 64 << 8 for blanks
  std::array<std::uint16_t, 64 * 256> packed_{};  // a packed cell, by fg, bg and code
  // The packed cell of the form seen last with each code: a page at the pseudo-terminal (page
  // 20 100) 217,810 instructions a key packing each cell from its colours and code, 209,567 so.
  struct FormPacked {
    platform::CellForm form = platform::kNoForm;
    std::uint16_t packed = 0;
  };
  std::array<FormPacked, 256> by_form_{};
  Cells last_cells_{};
  bool have_cells_ = false;   // last_cells_ holds the last screen taken
  bool have_packed_ = false;  // want_ holds the last screen taken, packed
  bool told_ = false;         // the last take was told the moved band: hint_ is it
  bool shortcut_ = true;      // choose weighs a band told moved by one row in weigh_told_by_one
  RowShift hint_;
  // The stores of want_ (the screen now, packed) and of shown_ (what the terminal shows), one
  // after the other. Only the rows of the screens are read, and only those are set at the start
  // (pty_instructions.py start: 7,172,899 instructions the stores set whole, 7,145,180 so).
  std::array<std::uint16_t, 2 * kStoreCells> stores_;
  std::uint16_t* want_store() { return stores_.data(); }
  std::uint16_t* shown_store() { return stores_.data() + kStoreCells; }
  std::uint16_t* want_ = want_store() + kSlack * kColumns;
  std::uint16_t* shown_ = shown_store() + kSlack * kColumns;
  // Per row, the hash of its packed cells, where bit r of want_hashed_ (shown_hashed_) is set;
  // found when a search first asks for it (want_hash, shown_hash).
  mutable Hashes want_hash_{}, shown_hash_{};
  mutable std::uint32_t want_hashed_ = 0, shown_hashed_ = 0;
  std::array<bool, kRows> dirty_{};
  std::uint32_t dirty_mask_ = 0;  // dirty_ as bits
  int dirty_count_ = 0;
  std::uint32_t taken_rows_ = 0;  // bit r: row r's cells came new in this frame
  // Rows that may not show as wanted: shown_ row r is want_ row r, cell for cell, elsewhere
  // within in_step().
  std::uint32_t unsynced_ = ~0u;
  std::uint32_t band_exact_ = 0;  // bit r: told band row r is shown_ row r + hint_.shift
  std::uint32_t in_step() const;
  // Found only when a clear is weighed (clear_benefit), for the rows packed since: a typed
  // key at the pseudo-terminal (type 100 500) 15,155 instructions a key finding the span of
  // every row packed, 15,099 so.
  mutable std::array<Span, kRows> span_{};
  mutable std::uint32_t span_stale_ = 0;  // bit r: row r's span is to be found from want_
  // The last frame's packed rows, kept while packing a frame in which rows moved.
  Packed before_want_{};
  Hashes before_hash_{};
  std::uint32_t before_hashed_ = 0;
  std::array<Span, kRows> before_span_{};
  std::uint32_t before_span_stale_ = 0;
  RowMoves moves_;
  // The cells that differ between shown_ rows r and r + 1, known where bit r of near_known_ is
  // set: a row that moved by one shows, over what is shown, what its neighbour differed by.
  // Found when a told band's row is weighed, moved with the rows, forgotten where a row is sent
  // or cleared: a cursor-down at the bottom at the pseudo-terminal (down 50 250) 63,577
  // instructions a key counting each band row's cells, 62,502 so.
  mutable std::array<std::int16_t, kRows> near_diff_{};
  mutable std::uint32_t near_known_ = 0;
  mutable std::uint32_t near_same_ = 0;  // bit r: near_diff_[r] is 0 (where near_known_)
};

}  // namespace terminal
