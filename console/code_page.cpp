#include "console/code_page.h"

namespace console {

namespace {

struct Utf8 {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
};

constexpr Utf8 encode(char32_t c) {
  Utf8 out;
  auto put = [&out](unsigned byte) { out.bytes[out.size++] = static_cast<char>(byte); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return out;
}

constexpr std::array<Utf8, 256> kUtf8 = [] {
  std::array<Utf8, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = encode(code_page_unicode[code]);
  return table;
}();

}  // namespace

std::string_view code_page_utf8(std::uint8_t code) {
  return {kUtf8[code].bytes.data(), kUtf8[code].size};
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
