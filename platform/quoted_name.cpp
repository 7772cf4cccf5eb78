#include "platform/quoted_name.h"

#include <cstdint>

namespace platform {

namespace {

// The length of the UTF-8 character at the start of text that a terminal prints (not a C0 or
// C1 control, not DEL, not a malformed, overlong or surrogate sequence), or 0.
std::size_t printable_length(std::string_view text) {
  const auto b0 = static_cast<std::uint8_t>(text[0]);
  if (b0 < 0x20 || b0 == 0x7F) return 0;
  if (b0 < 0x80) return 1;
  std::size_t size = 0;
  std::uint32_t code = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    code = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    code = b0 & 0x07;
  } else {
    return 0;
  }
  if (text.size() < size) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = code << 6 | (b & 0x3F);
  }
  const bool overlong = (size == 3 && code < 0x800) || (size == 4 && code < 0x10000);
  const bool invalid = overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
  const bool c1 = code >= 0x80 && code <= 0x9F;
  return invalid || c1 ? 0 : size;
}

void append_escape(std::string& out, std::uint8_t byte) {
  static constexpr struct {
    std::uint8_t byte;
    char letter;
  } kLetters[] = {{7, 'a'},  {8, 'b'},  {9, 't'},  {10, 'n'},
                  {11, 'v'}, {12, 'f'}, {13, 'r'}, {27, 'e'}};
  out += '\\';
  for (const auto& l : kLetters)
    if (l.byte == byte) {
      out += l.letter;
      return;
    }
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + (byte >> 3 & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

// 1. A name of printable characters only is returned as it is.
// 2. Otherwise runs of printable characters go in '...' (a ' in them as '\''), and runs of
//    other bytes in $'...'.
std::string quoted_name(std::string_view name) {
  bool plain = true;
  for (std::size_t at = 0; plain && at < name.size();) {
    const std::size_t n = printable_length(name.substr(at));
    plain = n > 0;
    at += n;
  }
  if (plain) return std::string(name);  // 1.
  std::string out;
  bool in_escapes = false;
  bool in_quotes = false;
  for (std::size_t at = 0; at < name.size();) {  // 2.
    const std::size_t n = printable_length(name.substr(at));
    if (n == 0) {
      if (in_quotes) out += '\'';
      if (!in_escapes) out += "$'";
      in_quotes = false;
      in_escapes = true;
      append_escape(out, static_cast<std::uint8_t>(name[at]));
      ++at;
      continue;
    }
    if (in_escapes) out += '\'';
    if (!in_quotes) out += '\'';
    in_escapes = false;
    in_quotes = true;
    if (name[at] == '\'')
      out += "'\\''";
    else
      out.append(name.substr(at, n));
    at += n;
  }
  if (in_quotes || in_escapes) out += '\'';
  return out;
}

}  // namespace platform
