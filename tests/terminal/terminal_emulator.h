// A small terminal emulator for the output engine's tests (cursor motion, erasing, line moves in
// a scroll region, colours, saved cursor, UTF-8), and the check that it shows a frame exactly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/code_page.h"
#include "terminal/terminal_output.h"

namespace terminal::emulated {

using Cells = TerminalOutput::Cells;
using Cursor = TerminalOutput::Cursor;
using platform::CursorShape;

// The frame's own size, used as the default size of both the emulator and the part compared; a
// frame cell sits at row * kColumns + column whatever the emulator's width.
inline constexpr int kRows = TerminalOutput::kRows;
inline constexpr int kColumns = TerminalOutput::kColumns;
// Indexed by the machine's colour: a cell of background 1 is expected as ANSI 4, which is what SGR
// 44 sets.
inline constexpr int kAnsi[8] = {0, 4, 1, 5, 2, 6, 3, 7};  // machine colour -> ANSI colour

// Bytes go through take, a state machine that sends text to put and finished control sequences to
// csi; both change one grid of glyphs, the cursor, the current colours and the scroll region.
// Output it does not understand is recorded in errors_ instead of being skipped silently, so a
// test can fail on it. Rows and columns count from 0 inside, while the sequences count from 1.
class Emulator {
 public:
  // Lies outside 0 to 7, so a cell left in the default colours cannot pass for one explicitly
  // coloured.
  static constexpr int kDefault = 9;  // the terminal's own colour, unlike any of the eight
  struct Glyph {
    char32_t ch = U' ';
    int fg = kDefault, bg = kDefault;
    bool reverse = false;
  };
  // The ways terminals differ that matter here: bce blanks erased cells in the current colours,
  // and xenl holds the wrap after the last column until the next character.
  struct Options {
    bool bce = true;
    bool xenl = true;
    bool rc_restores_colours = true;  // as xterm's DECRC
    int rows = kRows, columns = kColumns;
  };

  explicit Emulator(Options o) : o_(o), cells_(static_cast<std::size_t>(o.rows * o.columns)) {
    bottom_ = o.rows - 1;
    // Garbage to start with, as a terminal left by another program.
    for (Glyph& g : cells_) g = {U'#', 3, 5, false};
  }

  // State is kept between calls, so a sequence or a UTF-8 character may be split at any byte.
  void feed(std::string_view bytes) {
    for (char c : bytes) take(static_cast<unsigned char>(c));
  }

  // No range check: row and column must be within the size given in the options.
  const Glyph& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * o_.columns + column)];
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool pending_wrap() const { return pending_; }
  bool visible() const { return visible_; }
  int shape() const { return shape_; }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  Glyph& cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row * o_.columns + column)];
  }
  // Used for erased cells as well as those opened by scrolling or inserting. Reverse is left off
  // even while it is the current attribute; with bce the current colours stay.
  Glyph blank() const {
    return o_.bce ? Glyph{U' ', fg_, bg_, false} : Glyph{U' ', kDefault, kDefault, false};
  }
  // Keeps the first ten messages, enough to find where the output went wrong without a flood from
  // one bad stream.
  void fail(const std::string& what) {
    if (errors_.size() < 10) errors_.push_back(what);
  }

  void take(unsigned char b) {
    switch (state_) {
      case State::ground:
        return ground(b);
      case State::escape:
        state_ = State::ground;
        if (b == '[') {
          state_ = State::csi;
          // Cleared at the start of each sequence, otherwise the parameters of the previous one
          // would be read as part of this one.
          params_.clear();
          intermediate_ = 0;
        } else if (b == '7') {
          saved_ = {row_, column_, fg_, bg_, reverse_};
        } else if (b == '8') {
          row_ = saved_.row;
          column_ = saved_.column;
          // The held wrap is not part of what ESC 7 saves, so after a restore the next character
          // lands on the restored cell.
          pending_ = false;
          if (o_.rc_restores_colours) {
            fg_ = saved_.fg;
            bg_ = saved_.bg;
            reverse_ = saved_.reverse;
          }
        } else if (b == '(') {
          // The byte after ESC ( names a character set; it is swallowed by the charset state so
          // that it is not printed as text.
          state_ = State::charset;
        } else if (b != '=' && b != '>') {
          fail("ESC " + std::string(1, static_cast<char>(b)));
        }
        return;
      case State::charset:
        state_ = State::ground;
        return;
      case State::csi:
        // Digits, semicolons and the ? of private modes all fall in this range and are collected
        // raw; csi sorts them out once the final byte is known.
        if (b >= 0x30 && b <= 0x3F) {
          params_ += static_cast<char>(b);
        } else if (b >= 0x20 && b <= 0x2F) {
          intermediate_ = b;
        } else {
          // Back to ground before acting, so the sequence is finished even when csi returns early
          // with an error.
          state_ = State::ground;
          csi(b);
        }
        return;
    }
  }

  void ground(unsigned char b) {
    if (utf8_left_ > 0) {
      // Each continuation byte adds six bits: E2 94 80 starts with 2, becomes 0x94, then 0x2500,
      // and is put as one glyph when the count reaches 0.
      code_ = code_ << 6 | (b & 0x3F);
      if (--utf8_left_ == 0) put(code_);
      return;
    }
    if (b == 0x1B) {
      state_ = State::escape;
    } else if (b == '\r') {
      column_ = 0;
      pending_ = false;
    } else if (b == '\n') {
      line_feed();
    } else if (b == '\b') {
      if (column_ > 0 && !pending_) --column_;
      pending_ = false;
    } else if (b == '\a') {
    } else if (b < 0x20 || b == 0x7F) {
      fail("control " + std::to_string(b));
    } else if (b < 0x80) {
      put(b);
    } else if (b >= 0xC0) {
      // The lead byte gives the number of bytes still to come, and the mask below strips its
      // length marker from the code.
      utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      code_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
    } else {
      fail("stray UTF-8 byte");
    }
  }

  void put(char32_t ch) {
    // A wrap held from the last column happens only now, before the new glyph is stored. Any
    // cursor motion in between cancels it.
    if (pending_) {
      pending_ = false;
      column_ = 0;
      line_feed();
    }
    cell(row_, column_) = {ch, fg_, bg_, reverse_};
    if (column_ < o_.columns - 1) {
      ++column_;
    } else if (o_.xenl) {
      // The cursor stays on the last column: after 80 characters in an 80-column row it is at
      // column 79 with the wrap held, and the bottom row has not scrolled yet.
      pending_ = true;
    } else {
      // Without xenl the wrap is immediate, so filling the bottom right corner scrolls the region
      // when its bottom is the last row. This is why skip_corner exists.
      column_ = 0;
      line_feed();
    }
  }

  void line_feed() {
    // Scrolls on the region's bottom row alone. Below the region the cursor moves down as far as
    // the last row and then stays, scrolling nothing.
    if (row_ == bottom_)
      scroll(top_, bottom_, 1);
    else if (row_ < o_.rows - 1)
      ++row_;
  }

  // Rows top..bottom move up by n (n < 0: down), the rows coming in blank.
  void scroll(int top, int bottom, int n) {
    const int width = o_.columns;
    // A copy of the old rows, since writing in place would overwrite rows still to be read in one
    // of the two directions.
    std::vector<Glyph> band(cells_.begin() + top * width, cells_.begin() + (bottom + 1) * width);
    for (int r = top; r <= bottom; ++r) {
      const int from = r + n;
      for (int c = 0; c < width; ++c)
        cell(r, c) = from >= top && from <= bottom
                         ? band[static_cast<std::size_t>((from - top) * width + c)]
                         : blank();
    }
  }

  // The parameters, an empty one as 0.
  std::vector<int> numbers() const {
    // Starts with one 0, so the result has at least one element and p[0] can be read without a
    // check: an empty string gives {0}, and ";7" gives {0, 7}.
    std::vector<int> out{0};
    for (char c : params_) {
      if (c == ';')
        out.push_back(0);
      else if (c >= '0' && c <= '9')
        out.back() = out.back() * 10 + (c - '0');
    }
    return out;
  }

  void csi(unsigned char final_byte) {
    const bool private_mode = !params_.empty() && params_[0] == '?';
    // The ? is removed so that an error message does not show it twice.
    if (private_mode) params_.erase(0, 1);
    std::vector<int> p = numbers();
    // A parameter that is absent or 0 takes the fallback, so CSI A and CSI 0 A both move by one
    // row. Erase modes read p[0] directly because 0 has its own meaning there.
    auto arg = [&p](std::size_t i, int fallback) {
      return i < p.size() && p[i] != 0 ? p[i] : fallback;
    };
    const int n = arg(0, 1);
    if (private_mode) {
      // Mode 25 is the cursor's visibility; other private modes are accepted without effect.
      if (final_byte == 'h' || final_byte == 'l') {
        for (int mode : p)
          if (mode == 25) visible_ = final_byte == 'h';
        return;
      }
      return fail("CSI ? " + params_ + static_cast<char>(final_byte));
    }
    if (intermediate_ == ' ' && final_byte == 'q') {
      shape_ = arg(0, 1);
      return;
    }
    if (intermediate_ != 0) return fail("intermediate");
    // Sequences from here on drop a held wrap; private modes and the cursor shape have already
    // returned and leave it alone.
    pending_ = false;
    switch (final_byte) {
      case 'H':
        row_ = std::clamp(arg(0, 1) - 1, 0, o_.rows - 1);
        column_ = std::clamp(arg(1, 1) - 1, 0, o_.columns - 1);
        break;
      case 'A':
        // From inside or below the region the cursor stops at its top margin, from above it at row
        // 0: with top_ 5, moving up 10 from row 8 ends on row 5.
        row_ = std::max(row_ - n, row_ >= top_ ? top_ : 0);
        break;
      case 'B':
        row_ = std::min(row_ + n, row_ <= bottom_ ? bottom_ : o_.rows - 1);
        break;
      case 'C':
        column_ = std::min(column_ + n, o_.columns - 1);
        break;
      case 'D':
        column_ = std::max(column_ - n, 0);
        break;
      case 'G':
        column_ = std::clamp(n - 1, 0, o_.columns - 1);
        break;
      case 'd':
        row_ = std::clamp(n - 1, 0, o_.rows - 1);
        break;
      case 'K':
        if (p[0] != 0) return fail("EL mode");
        for (int c = column_; c < o_.columns; ++c) cell(row_, c) = blank();
        break;
      case 'J':
        if (p[0] == 2) {
          for (Glyph& g : cells_) g = blank();
        } else if (p[0] == 0) {
          for (int c = column_; c < o_.columns; ++c) cell(row_, c) = blank();
          for (int r = row_ + 1; r < o_.rows; ++r)
            for (int c = 0; c < o_.columns; ++c) cell(r, c) = blank();
        } else {
          fail("ED mode");
        }
        break;
      case '@':  // blanks inserted at the cursor; the rest of the row moves right
        // Runs from right to left so that each source cell is read before it is overwritten; cells
        // pushed past the last column are lost.
        for (int c = o_.columns - 1; c >= column_; --c)
          cell(row_, c) = c - n >= column_ ? cell(row_, c - n) : blank();
        break;
      case 'M':
      case 'L':
        if (row_ < top_ || row_ > bottom_) return fail("line move outside the region");
        // Only the rows from the cursor to the region's bottom move. With the cursor on row 5 and
        // bottom_ 9, CSI 3 M puts rows 8 and 9 on 5 and 6 and blanks 7 to 9; L shifts the other
        // way through a negative count.
        scroll(
            row_, bottom_,
            final_byte == 'M' ? std::min(n, bottom_ - row_ + 1) : -std::min(n, bottom_ - row_ + 1));
        break;
      case 'r':
        // Without parameters the region is the whole screen; CSI 3;10 r gives rows 2 to 9. Setting
        // it also sends the cursor home, so output must position it again afterwards.
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, o_.rows) - 1;
        if (top_ >= bottom_ || bottom_ >= o_.rows) fail("bad region");
        row_ = column_ = 0;
        break;
      case 'm':
        // Codes apply in order, so a 0 resets only what came before it: 0;44 ends with background
        // 4, 44;0 with the default.
        for (int code : p) sgr(code);
        break;
      case 't':
        break;  // window operations: nothing to show
      default:
        fail(std::string("CSI ") + params_ + static_cast<char>(final_byte));
    }
  }

  void sgr(int code) {
    if (code == 0) {
      fg_ = bg_ = kDefault;
      reverse_ = false;
    } else if (code >= 30 && code <= 37) {
      fg_ = code - 30;
    } else if (code >= 40 && code <= 47) {
      bg_ = code - 40;
    } else if (code == 39) {
      fg_ = kDefault;
    } else if (code == 49) {
      bg_ = kDefault;
    } else if (code == 7) {
      reverse_ = true;
    } else if (code == 27) {
      reverse_ = false;
    } else {
      fail("SGR " + std::to_string(code));
    }
  }

  enum class State { ground, escape, charset, csi };
  struct Saved {
    int row = 0, column = 0, fg = kDefault, bg = kDefault;
    bool reverse = false;
  };
  Options o_;
  std::vector<Glyph> cells_;
  State state_ = State::ground;
  std::string params_;
  unsigned char intermediate_ = 0;
  int utf8_left_ = 0;
  char32_t code_ = 0;
  int row_ = 0, column_ = 0;
  bool pending_ = false;
  int fg_ = kDefault, bg_ = kDefault;
  bool reverse_ = false;
  // First and last row of the scroll region, both inclusive; the constructor sets bottom_ to the
  // last row.
  int top_ = 0, bottom_ = 0;
  Saved saved_;
  bool visible_ = true;
  int shape_ = 0;
  std::vector<std::string> errors_;
};

// What the emulator shows is the frame: each glyph (blanks by background only) and the cursor.
struct Shows {
  // What the terminal under test is capable of; a check is relaxed for each thing it cannot do.
  bool utf8 = true;
  bool colour = true;
  bool skip_corner = false;              // a terminal that wraps at once cannot show that cell
  bool can_hide = true;                  // the cursor
  bool shapes = true;                    // the cursor's shape
  int rows = kRows, columns = kColumns;  // the part of the frame the terminal shows
};

inline void expect_shows(const Emulator& t, const Cells& cells, const Cursor& cursor,
                         const std::string& where, Shows how = {}) {
  const bool utf8 = how.utf8, colour = how.colour, skip_corner = how.skip_corner;
  // Ends the check here on failure, since a grid built from output that was not understood would
  // only add misleading differences.
  ASSERT_TRUE(t.errors().empty()) << where << ": " << t.errors().front();
  int wrong = 0;
  for (int r = 0; r < how.rows; ++r)
    for (int c = 0; c < how.columns; ++c) {
      if (skip_corner && r == kRows - 1 && c == kColumns - 1) continue;
      // The frame is indexed by its own width and the emulator by its own, so a smaller terminal
      // is compared with the frame's top left part.
      const console::Cell& want = cells[static_cast<std::size_t>(r * kColumns + c)];
      const Emulator::Glyph& got = t.at(r, c);
      const bool blank = console::is_blank_code(want.code);
      const char32_t ch = blank  ? U' '
                          : utf8 ? console::code_page_unicode[want.code]
                                 : static_cast<char32_t>(console::code_page_ascii[want.code]);
      bool ok = got.ch == ch;
      if (colour) {
        // The foreground is not compared on blanks, where it cannot be seen, which leaves the
        // output free to write or erase them in any foreground.
        ok = ok && !got.reverse && got.bg == kAnsi[want.bg & 7] &&
             (blank || got.fg == kAnsi[want.fg & 7]);
      } else {
        // Without colour, any background other than 0 has to appear as reverse video, and colours
        // must not have been set at all.
        ok = ok && got.reverse == (want.bg != 0) && got.bg == Emulator::kDefault;
      }
      // Details for the first three cells only; counting goes on, so the check after the loop
      // reports the total.
      if (!ok && ++wrong <= 3)
        ADD_FAILURE() << where << ": cell " << r << "," << c << " shows U+" << std::hex
                      << static_cast<unsigned>(got.ch) << std::dec << " fg " << got.fg << " bg "
                      << got.bg << ", wanted code " << static_cast<unsigned>(want.code) << " fg "
                      << int(want.fg) << " bg " << int(want.bg);
    }
  EXPECT_EQ(wrong, 0) << where;
  EXPECT_EQ(t.row(), cursor.row) << where;
  EXPECT_EQ(t.column(), cursor.column) << where;
  // A held wrap would leave the row and column looking right while the next character went to the
  // following line.
  EXPECT_FALSE(t.pending_wrap()) << where;
  if (how.can_hide) {
    EXPECT_EQ(t.visible(), cursor.visible) << where;
  }
  if (how.shapes && cursor.visible) {
    // The shape numbers are the parameters of CSI SP q: 2 for a block, 4 for the other shape. The
    // emulator starts at 0, so a visible cursor passes only once a shape has been sent.
    EXPECT_EQ(t.shape(), cursor.shape == CursorShape::block ? 2 : 4) << where;
  }
}

}  // namespace terminal::emulated
