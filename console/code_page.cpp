/*
 * Turns screen cells into text through a table of UTF-8 sequences built at compile time.
 * screen_text keeps every row and grows a string, while format_final_screen drops the blank rows
 * at the bottom and fills the caller's buffer.
 */
#include "console/code_page.h"

namespace console {

namespace {

constexpr std::array<platform::Utf8, 256> kUtf8 = [] {
  std::array<platform::Utf8, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = platform::utf8_of(code_page_unicode[code]);
  return table;
}();

// The blank test comes first because the ASCII table holds '^' for 0x7F, which is drawn as a
// space.
std::string_view glyph_text(std::uint8_t code, bool utf8) {
  if (is_blank_code(code)) return " ";
  if (utf8) return code_page_utf8(code);
  return std::string_view(&code_page_ascii[code], 1);
}

bool row_is_blank(const ScreenCells& cells, int row) {
  for (int col = 0; col < ScreenReader::kColumns; ++col)
    if (!is_blank_code(cells[row * ScreenReader::kColumns + col].code)) return false;
  return true;
}

}  // namespace

std::string_view code_page_utf8(std::uint8_t code) {
  return kUtf8[code].view();
}

std::string screen_text(const ScreenCells& cells) {
  std::string text;
  text.reserve(ScreenReader::kRows * (ScreenReader::kColumns * 3 + 1));
  for (int row = 0; row < ScreenReader::kRows; ++row) {
    const std::size_t line_start = text.size();
    std::size_t line_end = line_start;  // just after the last cell that is not blank
    for (int col = 0; col < ScreenReader::kColumns; ++col) {
      const std::uint8_t code = cells[row * ScreenReader::kColumns + col].code;
      if (is_blank_code(code)) {
        text += ' ';
      } else {
        text += code_page_utf8(code);
        line_end = text.size();
      }
    }
    // Cuts the spaces after the last glyph: A, blank, B and 77 blanks keep three bytes, a blank
    // row none.
    text.resize(line_end);
    text += '\n';
  }
  return text;
}

std::size_t format_final_screen(const ScreenCells& cells, bool utf8, char* out,
                                std::size_t capacity) {
  // Reaches -1 on a blank screen, so the row loop is skipped and 0 returned.
  int last = ScreenReader::kRows - 1;
  while (last >= 0 && row_is_blank(cells, last)) --last;
  std::size_t size = 0;
  for (int row = 0; row <= last; ++row) {
    int end = ScreenReader::kColumns;
    while (end > 0 && is_blank_code(cells[row * ScreenReader::kColumns + end - 1].code)) --end;
    for (int col = 0; col < end; ++col) {
      const std::string_view glyph =
          glyph_text(cells[row * ScreenReader::kColumns + col].code, utf8);
      // A glyph goes in whole or not at all, so a full buffer never ends inside a UTF-8 sequence.
      if (size + glyph.size() > capacity) return size;
      for (char c : glyph) out[size++] = c;
    }
    if (size == capacity) return size;
    out[size++] = '\n';
  }
  return size;
}

}  // namespace console
