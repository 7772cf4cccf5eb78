// A terminal's strings, every one a frame may send expanded once and ready to copy: cursor
// addresses and steps for every row and column, line moves, scroll regions, colours, the glyphs
// as bytes; with what they cost and the flags that decide how the terminal wraps and erases.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_reader.h"
#include "terminal/terminal_caps.h"

namespace terminal {

inline constexpr int kNever = 1 << 20;  // the cost of what the terminal cannot do

// A string ready to send: a slice of the pool. size 0: the terminal has none.
struct Seq {
  std::uint32_t at = 0;
  std::uint16_t size = 0;
};

// A step of the cursor: none, an address (vpa, hpa), the parameter form, the single step n times,
// or (to the right) the cells on the way written again.
enum class Step : std::uint8_t { none, absolute, parameter, single, rewrite };
struct StepCost {
  int cost = kNever;
  Step step = Step::none;
};

// How colours show: in full, as reverse video for a background other than 0, or not at all.
enum class Colour : std::uint8_t { full, reverse, none };

struct TerminalStrings {
  static constexpr int kRows = console::ScreenReader::kRows;
  static constexpr int kColumns = console::ScreenReader::kColumns;
  static constexpr int kCells = console::ScreenReader::kCells;
  static constexpr int kMaxInsert = 8;  // the most cells inserted at once

  // utf8: glyphs as their Unicode characters in UTF-8, else as plain ASCII stand-ins.
  TerminalStrings(const TerminalCaps& caps, bool utf8);

  // The terminal's size, any; what the last column and corner do depends on it, and how much
  // of the screen's rows and columns it has room for (view_rows, view_columns).
  void set_size(int rows, int columns);
  // The last of the screen's rows that the terminal has.
  int last_row() const { return view_rows - 1; }

  void put(char*& at, Seq s) const {
    std::memcpy(at, pool.data() + s.at, s.size);
    at += s.size;
  }
  void put(std::string& out, Seq s) const { out.append(pool.data() + s.at, s.size); }
  // A glyph's bytes, in entries of a fixed width (an index is a shift) copied whole, four
  // bytes, the pointer then moved by the glyph's size.
  struct alignas(8) Glyph {
    char bytes[4] = {};
    std::uint8_t size = 0;
  };
  const Glyph* glyph_table() const { return glyphs.data(); }
  void put_glyph(char*& at, std::uint16_t cell) const {
    const Glyph& g = glyphs[cell & 0xFF];
    std::memcpy(at, g.bytes, sizeof g.bytes);
    at += g.size;
  }
  int glyph_size(std::uint16_t cell) const { return glyphs[cell & 0xFF].size; }
  static int size_of(Seq s) { return s.size ? s.size : kNever; }
  // The most bytes a frame can take.
  std::size_t plan_capacity() const;

  std::string pool;
  Seq cup[kRows][kColumns], hpa[kColumns], vpa[kRows];
  Seq cuf[kColumns + 1], cub[kColumns + 1], cud[kRows + 1], cuu[kRows + 1];
  Seq dl[kRows + 1], il[kRows + 1], csr[kRows][kRows];
  Seq setaf[8], setab[8];
  Seq home, cr, cud1, cuu1, cuf1, cub1, el, clear, ed, dl1, il1, ind, sc, rc;
  // Inserting n cells (1..kMaxInsert): the cheaper of ich1 n times and ich; kNever without.
  Seq ich1, ich[kMaxInsert + 1];
  int insert_cost[kMaxInsert + 1] = {};
  int min_insert = kNever;  // the fewest bytes of cells inserted and written (insert_cost[n] + n)
  Seq sgr0, op, rev, smcup, rmcup, smkx, rmkx, smam, civis, cnorm, cvvis;
  Seq shape_block, shape_underline, se, bel;
  Seq paste_on, paste_off;  // bracketed paste, where the terminal has it
  std::string csr_cap;      // for the scroll region of a taller terminal, given back on leaving
  Colour colour = Colour::full;
  bool am = false, xenl = false, bce = false;
  int rows = kRows, columns = kColumns;
  // The screen's rows and columns (from the top left) that the terminal can show: all of them,
  // or as many as it has; one column less where writing its last column would wrap at once.
  int view_rows = kRows, view_columns = kColumns;
  bool corner = false;  // the bottom right cell cannot be written (it would scroll)
  bool wraps = false;   // a character after the last column goes to the next row's start
  int min_forward = 0;  // the cost of the cheapest move to the right
  int min_glyph = 1;    // the fewest bytes of a glyph
  // The cheaper relative step over n rows down or up, n columns right or left: the parameter
  // form, or the single step n times where that is shorter (single); kNever without either.
  // Taken once: a cursor-down at the pseudo-terminal (down 50 250) 60,778 instructions a key
  // with the two compared at every motion, 60,459 so.
  struct Relative {
    int cost = kNever;
    bool single = false;
  };
  Relative down[kRows + 1], up[kRows + 1], right[kColumns + 1], left[kColumns + 1];
  // From home to each row: home and the cheaper step down (kNever without home); from column 0
  // to each column, the cheaper of the address and the step right. Taken once: weighed at every
  // motion, a cursor-down at the pseudo-terminal (down 50 250): see the commit.
  StepCost from_home[kRows], from_left[kColumns];
  // From row to row: the cheaper of the address and the relative step (a move up across the
  // scroll region's top is the address alone: the writer's to see). Taken once: a cursor move
  // at the pseudo-terminal (move 40 440): see the commit. A table from column to column as
  // well cost 155,000 instructions at start-up (7,162,242 -> 7,317,540) for 20 to 50 a key.
  StepCost row_steps[kRows][kRows];

 private:
  // A parametrised string, compiled once (ParameterForm) where it can be, to be expanded for
  // every value a table needs.
  struct Parametrised {
    explicit Parametrised(const std::string& cap) : cap(cap), form(ParameterForm::compile(cap)) {}
    const std::string& cap;
    std::optional<ParameterForm> form;
  };
  Seq add(std::string_view bytes);
  Seq expand(const Parametrised& p, int a, int b = 0);
  void build_tables(const TerminalCaps& caps);
  void build_glyphs(bool utf8);
  void build_relative();

  std::array<Glyph, 256> glyphs{};
};

}  // namespace terminal
