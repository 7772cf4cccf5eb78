// What a terminal can do, from its terminfo description: the strings and flags the terminal
// back end uses, and the expansion of their parameters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace terminal {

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
};

// The caps of terminal type term (nullptr: $TERM) from the terminfo database, each checked with
// the parameters the back end gives it (fits_parameters). Nothing, and why in error, when the
// type is unknown or cannot address the cursor and clear the screen.
std::optional<TerminalCaps> read_terminal_caps(const char* term, std::string& error);

// Expands cap with the parameters a and b into out when cap keeps to the part of the terminfo
// parameter language that motion and scrolling strings use almost everywhere: plain bytes,
// %% , %i (both parameters one more) and %p1%d or %p2%d (a parameter in decimal); false,
// with out unspecified, for anything else. The back end expands its strings this way and leaves
// the rest to the terminfo library (thousands of addresses at start-up: see BM_StartUp).
bool expand_plain_parameters(std::string_view cap, int a, int b, std::string& out);

// True when cap may be expanded with count numbers (0 to 2): it keeps to the terminfo parameter
// language, uses no parameter past the count and none as a string (%s, %l), which would make
// the library read a number as a pointer. A cap that does not fit is taken as absent.
bool fits_parameters(std::string_view cap, int count);

// A fixed xterm-like set (256 colours, bce, xenl, cursor shapes), for tests.
TerminalCaps xterm_caps();

// cap expanded with the parameters a and b by the terminfo library; nullptr when it cannot.
const char* expand_with_terminfo(const std::string& cap, int a, int b = 0);

}  // namespace terminal
