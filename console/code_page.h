// The code page 437 repertoire of the console's font as Unicode and as plain ASCII, and the
// screen as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_reader.h"
#include "platform/code_page_437.h"

namespace console {

using platform::code_page_unicode;

// Plain-ASCII stand-ins for terminals that are not UTF-8: box drawing as + - |, shades and
// blocks as #, accented letters as their base letter, the rest as a look-alike.
// clang-format off
inline constexpr std::array<char, 256> code_page_ascii = {
//   _0   _1   _2   _3   _4   _5   _6   _7   _8   _9   _A   _B   _C   _D   _E   _F
    ' ', 'o', 'O', '*', '*', '*', '*', '*', '#', 'o', '#', 'm', 'f', 'd', 'd', '*',  // 0_
    '>', '<', '|', '!', 'P', 'S', '_', '|', '^', 'v', '>', '<', 'L', '-', '^', 'v',  // 1_
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',  // 2_
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',  // 3_
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',  // 4_
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',  // 5_
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',  // 6_
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', '^',  // 7_
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',  // 8_
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',  // 9_
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '-', '-', '%', '%', '!', '<', '>',  // A_
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',  // B_
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '-', '+', '+',  // C_
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',  // D_
    'a', 's', 'G', 'p', 'S', 's', 'u', 't', 'F', 'O', 'O', 'd', '8', 'f', 'e', 'n',  // E_
    '=', '+', '>', '<', '|', '|', '/', '~', 'o', '.', '.', 'v', 'n', '2', '#', ' ',  // F_
};
// clang-format on

// Whether the glyph of code is blank: 0x00, 0x20, 0x7F and 0xFF.
constexpr bool is_blank_code(std::uint8_t code) {
  return code == 0x00 || code == 0x20 || code == 0x7F || code == 0xFF;
}

// The UTF-8 bytes of code_page_unicode[code]; the view refers to a constant table.
std::string_view code_page_utf8(std::uint8_t code);

// The screen as text: 25 lines, each ending in a line feed, holding the 80 cells of a row as
// UTF-8, blank codes as spaces, without the trailing spaces.
std::string screen_text(const ScreenCells& cells);

// The text of the rows from the first down to the last one that is not blank (nothing for a
// blank screen), each without trailing blanks and ending in a line feed; glyphs as UTF-8 or as
// their ASCII stand-ins. Writes at most capacity bytes to out and returns the count. Allocates
// nothing and calls nothing, so a signal handler may use it.
std::size_t format_final_screen(const ScreenCells& cells, bool utf8, char* out,
                                std::size_t capacity);
// Enough room for any screen: 25 rows of 80 glyphs of up to 3 bytes and a line feed.
inline constexpr std::size_t kFinalScreenCapacity = 25 * (80 * 3 + 1);

}  // namespace console
