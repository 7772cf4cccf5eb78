#include "terminal/terminal_input.h"

#include <utility>

namespace terminal {

namespace {

constexpr std::uint8_t kEscape = platform::keys::kEscape;
constexpr std::uint8_t kCtrlBackslash = 28;  // Ctrl-Break: the editor has no use for code 28
constexpr std::uint8_t kDelete = 127;        // what many terminals send for Backspace
constexpr std::uint8_t kBackspace = platform::keys::kBackspace;
// The terminal's key strings, from the machine's one table of key codes.
using platform::LetterKey;
using platform::NumberedKey;
using platform::sequences::kConsoleKeys;
using platform::sequences::kKeypadKeys;
using platform::sequences::kLetterKeys;
using platform::sequences::kTildeKeys;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr int kPasteStart = 200, kPasteEnd = 201;  // CSI 200~, CSI 201~

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
bool is_shifted(int modifier) {
  return modifier >= 2 && ((modifier - 1) & 1) != 0;
}

template <std::size_t N>
int letter_code(const LetterKey (&table)[N], std::uint8_t final_byte, bool shift) {
  for (const LetterKey& k : table)
    if (static_cast<std::uint8_t>(k.final_byte) == final_byte) return shift ? k.shifted : k.code;
  return -1;
}

int tilde_code(int number, bool shift) {
  for (const NumberedKey& k : kTildeKeys)
    if (k.number == number) return shift ? k.shifted : k.code;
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

// How many continuation bytes follow a UTF-8 lead byte; 0 for a byte that leads nothing.
int continuation_bytes(std::uint8_t byte) {
  return byte >= 0xC2 && byte <= 0xDF   ? 1
         : byte >= 0xE0 && byte <= 0xEF ? 2
         : byte >= 0xF0 && byte <= 0xF4 ? 3
                                        : 0;
}

}  // namespace

TerminalInput::TerminalInput(bool utf8, std::vector<KeyString> described)
    : utf8_(utf8), described_(std::move(described)) {}

// A byte of ASCII outside any sequence and paste that is no ESC, Ctrl-Backslash or DEL (most keys)
// is its own key at once, as ground() would make it, without the calls through take and push.
void TerminalInput::feed(std::string_view bytes, std::vector<platform::Key>& keys) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (state_ == State::ground && !paste_ && byte < kDelete && byte != kEscape &&
        byte != kCtrlBackslash) [[likely]]
      keys.push_back(platform::Key::raw(byte));
    else
      take(byte, keys);
  }
}

// A lone ESC is the ESC key; a sequence cut short comes out as its characters, as typed.
void TerminalInput::expire(std::vector<platform::Key>& keys) {
  const State was = state_;
  state_ = State::ground;
  if (was == State::escape || was == State::csi || was == State::ss3 || was == State::console) {
    push(keys, paste_ ? -1 : kEscape);
    for (int i = 1; i < length_; ++i) ground(sequence_[i], keys);
  }
  length_ = 0;
}

void TerminalInput::push(std::vector<platform::Key>& keys, int code) {
  if (code >= 0)
    keys.push_back(platform::Key::raw(static_cast<std::uint8_t>(code)));
  else
    refuse();
}

void TerminalInput::refuse() {
  if (!paste_) {
    ++refused_;
  } else if (!paste_refused_) {
    paste_refused_ = true;
    ++refused_;
  }
}

// A byte of a paste other than ESC: text, each line end one Enter.
void TerminalInput::pasted(std::uint8_t byte, std::vector<platform::Key>& keys) {
  const bool after_cr = std::exchange(after_cr_, byte == kEnter);
  if (byte == kEnter)
    push(keys, kEnter);
  else if (byte == kLineFeed && !after_cr)
    push(keys, kEnter);
  else if (byte == kLineFeed)
    return;  // CR LF: one line end
  else if (byte == kTab || (byte >= 0x20 && byte < 0x7F))
    push(keys, byte);
  else
    push(keys, -1);
}

void TerminalInput::keep(std::uint8_t byte) {
  sequence_[length_++] = byte;
}

void TerminalInput::take(std::uint8_t byte, std::vector<platform::Key>& keys) {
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
      push(keys, paste_ ? -1 : kEscape);
      state_ = State::ground;
      ground(byte, keys);  // another ESC starts a sequence of its own
      return;
    case State::csi:
    case State::ss3:
    case State::console:
      in_sequence(byte, keys);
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

void TerminalInput::ground(std::uint8_t byte, std::vector<platform::Key>& keys) {
  if (byte == kEscape) {
    state_ = State::escape;
    sequence_[0] = byte;
    length_ = 1;
  } else if (paste_ && byte < 0x80) {
    pasted(byte, keys);
  } else if (byte == kCtrlBackslash) {
    keys.push_back(platform::Key::ctrl_break());
  } else if (byte == kDelete) {
    push(keys, kBackspace);
  } else if (byte < 0x80) {
    push(keys, byte);
  } else {
    // A character outside ASCII is no key: refused, its continuation bytes skipped.
    refuse();
    continuation_ = utf8_ ? continuation_bytes(byte) : 0;
    if (continuation_ > 0) state_ = State::utf8;
  }
}

// 1. A byte that cannot go on the sequence shows it was none: refused, the byte taken afresh.
// 2. Longer than any key's: refused, dropped up to its end.
// 3. The terminal's own string of a key, once complete, is that key.
// 4. CSI [ goes on as the console's function keys; a final byte ends the sequence.
void TerminalInput::in_sequence(std::uint8_t byte, std::vector<platform::Key>& keys) {
  const bool final_byte = is_final(byte);
  const bool goes_on = state_ == State::csi   ? final_byte || (byte >= 0x20 && byte <= 0x3F)
                       : state_ == State::ss3 ? final_byte || (byte >= '0' && byte <= ';')
                                              : final_byte;
  if (!goes_on) {
    refuse();
    state_ = State::ground;
    ground(byte, keys);
    return;
  }
  if (length_ == kMaxSequence) {
    refuse();
    state_ = final_byte ? State::ground : State::skip;
    return;
  }
  keep(byte);
  if (described_key(keys)) return;
  if (state_ == State::csi && length_ == 3 && byte == '[') {
    state_ = State::console;
  } else if (final_byte) {
    finish(keys);
  }
}

bool TerminalInput::described_key(std::vector<platform::Key>& keys) {
  const std::string_view so_far(reinterpret_cast<const char*>(sequence_),
                                static_cast<std::size_t>(length_));
  for (const KeyString& k : described_)
    if (k.bytes == so_far) {
      state_ = State::ground;
      push(keys, k.code);
      return true;
    }
  return false;
}

void TerminalInput::finish(std::vector<platform::Key>& keys) {
  const State was = state_;
  state_ = State::ground;
  const std::uint8_t final_byte = sequence_[length_ - 1];
  int numbers[2];
  if (was == State::csi && final_byte == '~' &&
      read_parameters(sequence_ + 2, length_ - 3, numbers) && numbers[1] == 0 &&
      (numbers[0] == kPasteStart || numbers[0] == kPasteEnd)) {
    paste_ = numbers[0] == kPasteStart;
    paste_refused_ = after_cr_ = false;
    return;
  }
  if (paste_)
    push(keys, -1);  // a key's sequence in a paste is no text
  else if (was == State::console)
    push(keys, letter_code(kConsoleKeys, final_byte, false));
  else
    push(keys, was == State::csi ? csi_code() : ss3_code());
}

// CSI n ~ names an editing or function key; CSI 1;m X a cursor or function key with modifier m.
int TerminalInput::csi_code() const {
  int numbers[2];
  if (!read_parameters(sequence_ + 2, length_ - 3, numbers)) return -1;
  const std::uint8_t final_byte = sequence_[length_ - 1];
  const bool shift = is_shifted(numbers[1]);
  if (final_byte == '~') return tilde_code(numbers[0], shift);
  return letter_code(kLetterKeys, final_byte, shift);
}

// SS3 X, or SS3 m X with a modifier (older xterms).
int TerminalInput::ss3_code() const {
  int numbers[2];
  if (!read_parameters(sequence_ + 2, length_ - 3, numbers)) return -1;
  const std::uint8_t final_byte = sequence_[length_ - 1];
  const int code = letter_code(kLetterKeys, final_byte, is_shifted(numbers[0]));
  return code >= 0 ? code : letter_code(kKeypadKeys, final_byte, false);
}

}  // namespace terminal
