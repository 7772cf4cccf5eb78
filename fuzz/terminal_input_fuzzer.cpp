// The terminal's input decoder on arbitrary bytes, with and without UTF-8 and with key strings
// of a terminal's own. It never crashes; the bytes fed in one piece, byte by byte, or split
// anywhere give the same keys and the same refusals; every key is a character or a code the
// machine's keyboard has; once the escape delay passes nothing is pending.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal/terminal_input.h"

namespace {

constexpr std::size_t kMaxInput = 4096;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Outcome {
  std::vector<platform::Key> keys;
  int refused = 0;
  bool operator==(const Outcome&) const = default;
};

// Feeds bytes in pieces of at most step bytes (0: whole), then lets the delay pass.
Outcome decode(std::string_view bytes, bool utf8, std::size_t step) {
  terminal::TerminalInput input(utf8, {{"\x1b[a", 0xE5}, {"\x1b[7$", 0xE9}, {"\x1bOA", 0xA5}});
  Outcome out;
  if (step == 0) step = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    input.feed(bytes.substr(at, step), out.keys);
    out.refused += input.take_refused();
  }
  if (input.pending()) input.expire(out.keys);
  check(!input.pending());
  out.refused += input.take_refused();
  return out;
}

// The raw codes the decoder may send above ASCII.
bool is_machine_code(std::uint8_t code) {
  return code == 0x8D || code == 0x95 || (code >= 0x98 && code <= 0xAA) ||
         (code >= 0xD7 && code <= 0xEA);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return -1;
  const bool utf8 = data[0] & 1;
  const std::size_t split = data[0] >> 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome whole = decode(bytes, utf8, 0);
  check(decode(bytes, utf8, 1) == whole);
  check(decode(bytes, utf8, split) == whole);
  for (const platform::Key& key : whole.keys) {
    if (key.is_break) continue;
    check(key.code != 127 && key.code != 28);
    check(key.code < 0x80 || is_machine_code(key.code));
  }
  return 0;
}
