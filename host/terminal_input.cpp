#include "host/terminal_input.h"

namespace host {

namespace {

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kCtrlBackslash = 28;  // Ctrl-Break: the editor has no use for code 28
constexpr std::uint8_t kDelete = 127;        // what many terminals send for Backspace
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kHelp = 0x95;     // F1
constexpr std::uint8_t kShiftF1 = 0x97;  // the machine's own F1
constexpr int kShiftModifier = 2;        // xterm's modifier parameter: 1 + 1 for Shift

struct LetterKey {
  char final_byte;
  std::uint8_t code;
};
struct NumberedKey {
  int number;
  std::uint8_t code;
};

// clang-format off
// CSI and SS3 sequences ending in a letter (with a modifier parameter or without).
constexpr LetterKey kLetterKeys[] = {
    {'A', 0xA5}, {'B', 0xA6}, {'C', 0xA7}, {'D', 0xA8},  // Up Down Right Left
    {'H', 0xA9}, {'F', 0xAA},                            // Home End
    {'P', kHelp}, {'Q', 0x98}, {'R', 0x99}, {'S', 0x9A}, // F1 .. F4
};
// SS3 only: the keypad in application mode.
constexpr LetterKey kKeypadKeys[] = {
    {'M', 0x8D},                                         // Enter
    {'w', 0xA9}, {'q', 0xAA}, {'y', 0xE5}, {'s', 0xE6},  // 7 Home, 1 End, 9 PgUp, 3 PgDn
};
// CSI n ~: the editing pad and the function keys.
constexpr NumberedKey kTildeKeys[] = {
    {1, 0xA9},  {2, 0xA3},  {3, 0xE3},  {4, 0xAA},  {5, 0xE5},  {6, 0xE6},  {7, 0xA9},  {8, 0xAA},
    {11, kHelp}, {12, 0x98}, {13, 0x99}, {14, 0x9A}, {15, 0x9B}, {17, 0x9C}, {18, 0x9D},
    {19, 0x9E}, {20, 0x9F}, {21, 0xA0}, {23, 0xA1}, {24, 0xA2}, {25, kShiftF1},
};
// The Linux console's CSI [ A .. E: F1 .. F5.
constexpr LetterKey kConsoleKeys[] = {
    {'A', kHelp}, {'B', 0x98}, {'C', 0x99}, {'D', 0x9A}, {'E', 0x9B},
};
// clang-format on

template <std::size_t N>
int letter_code(const LetterKey (&table)[N], std::uint8_t final_byte) {
  for (const LetterKey& k : table)
    if (static_cast<std::uint8_t>(k.final_byte) == final_byte) return k.code;
  return -1;
}

bool is_final(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// The numbers of a parameter string such as "1;5"; false when it holds anything else (a
// private marker, a sub-parameter), which names no key here. Missing numbers stay 0.
bool read_parameters(const std::uint8_t* p, int size, int (&numbers)[2]) {
  numbers[0] = numbers[1] = 0;
  int which = 0;
  for (int i = 0; i < size; ++i) {
    if (p[i] == ';') {
      if (++which > 1) return false;
    } else if (p[i] >= '0' && p[i] <= '9') {
      numbers[which] = numbers[which] * 10 + (p[i] - '0');
      if (numbers[which] > 999) return false;
    } else {
      return false;
    }
  }
  return true;
}

void push(std::vector<ScriptKey>& keys, int code) {
  if (code >= 0) keys.push_back(ScriptKey::raw(static_cast<std::uint8_t>(code)));
}

}  // namespace

void TerminalInput::feed(std::string_view bytes, std::vector<ScriptKey>& keys) {
  for (char c : bytes) take(static_cast<std::uint8_t>(c), keys);
}

// A lone ESC is the ESC key; a sequence cut short comes out as its characters, as typed.
void TerminalInput::expire(std::vector<ScriptKey>& keys) {
  const State was = state_;
  state_ = State::ground;
  if (was == State::escape || was == State::csi || was == State::ss3 || was == State::console) {
    push(keys, kEscape);
    for (int i = 1; i < length_; ++i) ground(sequence_[i], keys);
  }
  length_ = 0;
}

void TerminalInput::keep(std::uint8_t byte) {
  if (length_ < kMaxSequence)
    sequence_[length_++] = byte;
  else
    state_ = State::skip;  // longer than any key's: drop it up to its end
}

void TerminalInput::take(std::uint8_t byte, std::vector<ScriptKey>& keys) {
  switch (state_) {
    case State::ground:
      ground(byte, keys);
      return;
    case State::utf8:
      if ((byte & 0xC0) == 0x80) {
        if (--continuation_ == 0) state_ = State::ground;
        return;
      }
      state_ = State::ground;  // a sequence broken off: the byte starts afresh
      ground(byte, keys);
      return;
    case State::escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::csi : State::ss3;
        keep(byte);
        return;
      }
      push(keys, kEscape);
      state_ = State::ground;
      ground(byte, keys);  // another ESC starts a sequence of its own
      return;
    case State::csi:
      if (length_ == 2 && byte == '[') {
        state_ = State::console;
        keep(byte);
      } else if (byte >= 0x20 && byte <= 0x3F) {
        keep(byte);
      } else if (is_final(byte)) {
        state_ = State::ground;
        finish_csi(byte, keys);
      } else {
        state_ = State::ground;  // not a sequence after all: drop it, take the byte afresh
        ground(byte, keys);
      }
      return;
    case State::ss3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        keep(byte);
      } else if (is_final(byte)) {
        state_ = State::ground;
        finish_ss3(byte, keys);
      } else {
        state_ = State::ground;
        ground(byte, keys);
      }
      return;
    case State::console:
      state_ = State::ground;
      if (is_final(byte))
        push(keys, letter_code(kConsoleKeys, byte));
      else
        ground(byte, keys);
      return;
    case State::skip:
      if (is_final(byte)) {
        state_ = State::ground;
      } else if (byte < 0x20 || byte > 0x7E) {
        state_ = State::ground;
        ground(byte, keys);
      }
      return;
  }
}

void TerminalInput::ground(std::uint8_t byte, std::vector<ScriptKey>& keys) {
  if (byte == kEscape) {
    state_ = State::escape;
    sequence_[0] = byte;
    length_ = 1;
  } else if (byte == kCtrlBackslash) {
    keys.push_back(ScriptKey::ctrl_break());
  } else if (byte == kDelete) {
    push(keys, kBackspace);
  } else if (byte < 0x80) {
    push(keys, byte);
  } else if (utf8_) {
    // A character outside ASCII is no key: skip its continuation bytes.
    continuation_ = byte >= 0xC2 && byte <= 0xDF   ? 1
                    : byte >= 0xE0 && byte <= 0xEF ? 2
                    : byte >= 0xF0 && byte <= 0xF4 ? 3
                                                   : 0;
    if (continuation_ > 0) state_ = State::utf8;
  }
}

// CSI n ~ names an editing or function key; CSI 1;m X a cursor or function key with modifier m.
void TerminalInput::finish_csi(std::uint8_t final_byte, std::vector<ScriptKey>& keys) {
  int numbers[2];
  if (!read_parameters(sequence_ + 2, length_ - 2, numbers)) return;
  const int modifier = numbers[1];
  if (final_byte == '~') {
    for (const NumberedKey& k : kTildeKeys)
      if (k.number == numbers[0]) {
        push(keys, k.code == kHelp && modifier == kShiftModifier ? kShiftF1 : k.code);
        return;
      }
    return;
  }
  const int code = letter_code(kLetterKeys, final_byte);
  push(keys, code == kHelp && modifier == kShiftModifier ? kShiftF1 : code);
}

// SS3 X, or SS3 m X with a modifier (older xterms).
void TerminalInput::finish_ss3(std::uint8_t final_byte, std::vector<ScriptKey>& keys) {
  int numbers[2];
  if (!read_parameters(sequence_ + 2, length_ - 2, numbers)) return;
  int code = letter_code(kLetterKeys, final_byte);
  if (code < 0) code = letter_code(kKeypadKeys, final_byte);
  push(keys, code == kHelp && numbers[0] == kShiftModifier ? kShiftF1 : code);
}

}  // namespace host
