// What a terminal in raw mode sends, turned into the machine's raw key codes, so that nothing
// past this point sees terminal bytes.
//
//   printable and control characters   their code; DEL (127) as 8, Backspace; Ctrl-\ (28) as
//                                      Ctrl-Break
//   Up Down Right Left                 0xA5 0xA6 0xA7 0xA8   CSI A..D, SS3 A..D
//   Home End                           0xA9 0xAA  CSI H F, SS3 H F, CSI 1~ 4~, CSI 7~ 8~,
//                                                 keypad 7 and 1 (SS3 w q)
//   PgUp PgDn Ins Del                  0xE5 0xE6 0xA3 0xE3  CSI 5~ 6~ 2~ 3~, keypad 9 and 3
//   F1 (the HELP key)                  0x95  SS3 P, CSI 11~, CSI [A (console)
//   F2 .. F12                          0x98 .. 0xA2  SS3 Q..S, CSI 12~..24~, CSI [B..[E
//   Shift-F1                           0x97, the machine's F1  (CSI 1;2P, SS3 2P, CSI 25~)
//   keypad Enter                       0x8D  SS3 M
// Other modifiers (Shift, Ctrl, Alt on the cursor and editing keys) are dropped: Ctrl-Up is Up.
// A complete sequence of no key here sends nothing; so do characters outside ASCII.
//
// ESC alone is the ESC key once the escape delay passes with nothing after it (expire); ESC
// followed by anything but [ or O is ESC and then that key. A sequence cut off by the delay
// comes out as the characters it has.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/key_script.h"

namespace host {

class TerminalInput {
 public:
  // utf8: bytes above 127 come in UTF-8 sequences, each one character; else each is one.
  explicit TerminalInput(bool utf8 = true) : utf8_(utf8) {}

  // Takes bytes as read from the terminal; appends each key completed to keys.
  void feed(std::string_view bytes, std::vector<ScriptKey>& keys);
  // Whether the bytes so far stop inside an escape sequence: then wait at most the escape delay
  // for more, and call expire() if none come.
  bool pending() const { return state_ != State::ground && state_ != State::utf8; }
  // The escape delay passed: what is pending comes out as keys.
  void expire(std::vector<ScriptKey>& keys);

 private:
  enum class State : std::uint8_t { ground, escape, csi, ss3, console, utf8, skip };
  static constexpr int kMaxSequence = 16;

  void take(std::uint8_t byte, std::vector<ScriptKey>& keys);
  void ground(std::uint8_t byte, std::vector<ScriptKey>& keys);
  void finish_csi(std::uint8_t final_byte, std::vector<ScriptKey>& keys);
  void finish_ss3(std::uint8_t final_byte, std::vector<ScriptKey>& keys);
  void keep(std::uint8_t byte);

  bool utf8_;
  State state_ = State::ground;
  int continuation_ = 0;  // UTF-8 bytes still to come
  std::uint8_t sequence_[kMaxSequence] = {};
  int length_ = 0;  // bytes of the sequence so far, ESC included
};

}  // namespace host
