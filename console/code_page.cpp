#include "console/code_page.h"

namespace console {

namespace {

constexpr std::array<platform::Utf8, 256> kUtf8 = [] {
  std::array<platform::Utf8, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = platform::utf8_of(code_page_unicode[code]);
  return table;
}();

}  // namespace

std::string_view code_page_utf8(std::uint8_t code) {
  return kUtf8[code].view();
}

std::string screen_text(const std::array<Cell, ScreenReader::kCells>& cells) {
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
    text.resize(line_end);
    text += '\n';
  }
  return text;
}

}  // namespace console
