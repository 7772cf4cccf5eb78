// Which character cells of the screen changed, found cheaply. Only the rows that stores
// reached are looked at. A row whose cells' forms (what the glyph writer drew there, see
// glyph_cells.h) are those of the row above or below as it was takes that row's cells (found by
// the back end's moved-row detector, row_moves.h). Else a cell whose form video memory knows is
// compared by its form and, when that changed, decoded from the form, remembered for the forms
// seen lately; any other cell of such a row is decoded from its pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/code_page.h"
#include "console/screen_reader.h"
#include "platform/video_memory.h"
#include "terminal/row_moves.h"

namespace terminal {

class ScreenChanges {
 public:
  explicit ScreenChanges(const console::ScreenReader& reader);

  // Brings the decoded cells up to date with video memory and returns the rows (bit r for row
  // r) with cells that now show something else than before. With all, every cell is decoded
  // and every row named.
  std::uint32_t refresh(platform::VideoMemory& video, bool all = false);
  // refresh, then the indices (row * 80 + column, ascending) of the cells that now show
  // something else than before (with all, every cell). The list stays valid until the next
  // call.
  const std::vector<int>& update(platform::VideoMemory& video, bool all = false);

  // The rows that the last refresh or update named.
  std::uint32_t changed_rows() const { return changed_rows_; }
  // Whether the last refresh knows what changed as a ScreenDelta (it does where video memory
  // knows the forms of the rows it looked at, and not when it decoded every cell), and that:
  // the rows changed_rows() names, the longest band of rows it found moved, and the columns of
  // each row outside which nothing changed; against the cells as they were before it.
  bool delta_known() const { return delta_known_; }
  const ScreenDelta& delta() const { return delta_; }

  // What each cell shows as of the last refresh (blanks before the first), as one array: a
  // copy of the rows from their slots, made at each call. The frame told by delta() reads the
  // rows where they are (ScreenDelta::row_cells).
  const console::ScreenCells& cells() const;
  // Row r's cells as of the last refresh.
  const console::Cell* row_cells(int r) const {
    return &cell_slots_[std::size_t{slot_[static_cast<std::size_t>(r)]} * kColumns];
  }
  // How many cells the last refresh decoded from their pixels.
  int decoded() const { return decoded_; }

 private:
  static constexpr int kColumns = console::ScreenReader::kColumns;
  static constexpr int kRows = console::ScreenReader::kRows;
  static_assert(kRows == platform::VideoMemory::kFormRows &&
                kColumns == platform::VideoMemory::kFormColumns);

  // The cell a form shows: from the forms seen lately, else decoded and kept.
  console::Cell cell_of(platform::CellForm form);
  console::Cell other_cell_of(platform::CellForm form);  // not the one seen last
  // Cell i, at row r and column col, takes form: its cell from the form, or from its pixels
  // without one.
  void take_form(console::Cell* cell, platform::CellForm* kept, platform::CellForm form,
                 const console::VideoPlanes& planes, int r, int col);
  bool moved_from(const platform::CellForm* forms, int r, int from) const;
  static RowShift longest_band(std::uint32_t taking, int step);
  // refresh, with before_ kept for every row looked at when keep_before (update asks so).
  std::uint32_t look(platform::VideoMemory& video, bool all, bool keep_before);
  void take_rows(int low, int n, int step, bool keep_before);
  static std::uint32_t same_fours(const platform::CellForm* forms, const platform::CellForm* to);
  bool update_row(const platform::CellForm* forms, const console::VideoPlanes& planes, int r,
                  bool everything, int src);
  bool take_four(console::Cell* cells, platform::CellForm* kept, const platform::CellForm* forms);
  [[gnu::noinline]] bool take_cells(console::Cell* cells, platform::CellForm* kept,
                                    const platform::CellForm* forms,
                                    const console::VideoPlanes& planes, int r, int col, bool keep);
  [[gnu::noinline]] void decode_row(const console::VideoPlanes& planes, int r);
  bool start_from(const platform::CellForm* forms, int r, int src);

  // A cell as three bytes in a word (code, fg, bg from bit 0), so that a form and its cell are
  // read as one word.
  static constexpr std::uint32_t pack(console::Cell c) {
    return std::uint32_t{c.code} | std::uint32_t{c.fg} << 8 | std::uint32_t{c.bg} << 16;
  }
  static constexpr console::Cell unpack(std::uint32_t w) {
    return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w >> 16)};
  }
  // Entries not yet used hold a form that no cell has (bit 31 clear, not kNoForm), so that a
  // cell without a form never finds one.
  struct Known {
    platform::CellForm form = 1;
    std::uint32_t cell = pack(console::Cell{});
  };

  const console::ScreenReader& reader_;
  console::ScreenCells before_{};  // for update: the rows the last refresh looked at, as they were
  mutable console::ScreenCells flat_{};  // cells()'s copy
  // The cells and the forms as of the update, row r's in slot slot_[r], so that rows that move
  // change slots rather than being copied: a cursor-down at the bottom at the pseudo-terminal
  // (pty_instructions.py down 50 250) 36,009 instructions a key with the cells in one array,
  // moved, 35,750 so; pty_footprint.py down 40 35, 771 lines of data, 721 so.
  console::Cell* row_cells(int r) {
    return &cell_slots_[std::size_t{slot_[static_cast<std::size_t>(r)]} * kColumns];
  }
  platform::CellForm* row_forms(int r) {
    return &form_slots_[std::size_t{slot_[static_cast<std::size_t>(r)]} * kColumns];
  }
  const platform::CellForm* row_forms(int r) const {
    return &form_slots_[std::size_t{slot_[static_cast<std::size_t>(r)]} * kColumns];
  }
  console::ScreenCells cell_slots_{};
  std::array<platform::CellForm, console::ScreenReader::kCells> form_slots_{};
  std::array<std::uint8_t, kRows> slot_{};
  std::array<bool, kRows> all_known_{};  // per row: its forms hold no kNoForm
  // By the form's code, the latest seen and the one before, in two tables so that the latest is
  // found by the code alone.
  std::array<Known, 256> known_{};
  std::array<Known, 256> known_before_{};
  RowMoves moves_;
  std::vector<int> changed_;
  bool everything_ = false;  // the last refresh decoded every cell
  bool delta_known_ = false;
  ScreenDelta delta_;
  std::uint64_t generation_ = 0;
  bool primed_ = false;  // the cells and the forms hold video memory as of generation_
  int decoded_ = 0;
  std::uint32_t changed_rows_ = 0;
};

}  // namespace terminal
