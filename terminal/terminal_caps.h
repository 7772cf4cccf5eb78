// What a terminal can do, from its terminfo description: the strings and flags the terminal
// back end uses, and the expansion of their parameters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// A key's string as a terminal description gives it, and the raw code it stands for.
struct KeyString {
  std::string bytes;
  std::uint8_t code = 0;
};

// The strings of a terminal description that the back end uses, parameterised ones as written in
// the description (the back end expands them), without padding; "" where the terminal has none.
struct TerminalCaps {
  std::string cup, home, cr, cud1, cuu1, cuf1, cub1, cud, cuu, cuf, cub, hpa, vpa;  // motion
  std::string el, clear, ed, dl1, il1, dl, il, csr, ind, sc, rc;  // erasing, scrolling, saving
  std::string ich1, ich;  // blank cells inserted at the cursor, the rest of the row shifted right
  std::string setaf, setab, sgr0, op, rev;                                       // colours
  std::string smcup, rmcup, smkx, rmkx, smam, civis, cnorm, cvvis, ss, se, bel;  // modes
  // Bracketed paste: on and off (BE, BD); "" where the terminal does not mark pastes.
  std::string paste_on, paste_off;
  bool am = false;    // writing the last column moves the cursor on to the next row
  bool xenl = false;  // ... only when the next character comes
  bool bce = false;   // erasing fills with the background colour in force
  int colors = 0;
  // The key strings of the description that the input decoder can meet: ESC [ or ESC O and
  // a few more bytes, with the codes of the machine's keys they stand for.
  std::vector<KeyString> keys;
};

// The caps and key strings of terminal type term (nullptr: $TERM) from the terminfo database,
// read in one pass, each string checked with the parameters the back end gives it
// (fits_parameters). Nothing, and why in error, when the type is unknown or cannot address the
// cursor and clear the screen.
std::optional<TerminalCaps> read_terminal_caps(const char* term, std::string& error);

// A parametrised string compiled once, to be formatted without the terminfo library: plain
// bytes, %%, %i (both parameters one more from there on) and %p1 or %p2 printed at once by %d,
// optionally with a width of 1 to 9, blank or zero padded (%3d, %02d). That covers the motion
// and scrolling strings of almost every terminal; compile() gives nothing for any other string,
// which then goes through the library (the bytes are the same either way). Formatting 2,000
// cursor addresses at start-up this way costs a fraction of interpreting them each time.
class ParameterForm {
 public:
  // The most bytes format() writes, with room for a last piece's bytes copied as a block.
  static constexpr std::size_t kMaxSize = 192;

  static std::optional<ParameterForm> compile(std::string_view cap);
  // The string with the parameters a and b (each 0 or more), written at out; returns its end.
  char* format(int a, int b, char* out) const;
  // The same into a string, for tests and the odd use.
  std::string format(int a, int b) const;

 private:
  // Literal bytes [at, at + size) of text_, then parameter (0: none, 1 or 2) plus add, printed
  // in at least width characters, padded with zeros or blanks.
  struct Piece {
    std::uint8_t at = 0, size = 0;
    std::uint8_t parameter = 0, add = 0, width = 0;
    bool zeros = false;
  };
  static constexpr std::size_t kMaxPieces = 6;
  static constexpr std::size_t kMaxLiteral = 16;  // the bytes before a number, at most
  static constexpr std::size_t kMaxText = 64;

  std::array<char, kMaxText + kMaxLiteral> text_{};
  std::array<Piece, kMaxPieces> pieces_{};
  std::uint8_t count_ = 0;
};

// True when cap may be expanded with count numbers (0 to 2): it keeps to the terminfo parameter
// language, uses no parameter past the count and none as a string (%s, %l), which would make
// the library read a number as a pointer. A cap that does not fit is taken as absent.
bool fits_parameters(std::string_view cap, int count);

// A fixed xterm-like set (256 colours, bce, xenl, cursor shapes), for tests.
TerminalCaps xterm_caps();

// cap expanded with the parameters a and b by the terminfo library; nullptr when it cannot.
const char* expand_with_terminfo(const std::string& cap, int a, int b = 0);

}  // namespace terminal
