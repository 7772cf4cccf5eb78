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
//   keypad Enter                       0x8D  SS3 M
// With Shift (xterm's modifier parameter: CSI 1;2A, CSI 15;2~, SS3 2P) the machine's shifted
// codes, each its key's code + 0x40:
//   Shift-Up Down Right Left           0xE5 0xE6 0xE7 0xE8 (Shift-Up and Shift-Down page)
//   Shift-Home End                     0xE9 0xEA
//   Shift-F1 .. F12                    0xD7 .. 0xE2  (also CSI 25~, Shift-F1 of some consoles)
// Shift on the editing pad, and the other modifiers (Ctrl, Alt), are dropped: Ctrl-Up is Up.
//
// Where the terminal's description names a key's string (kRIT, kri, kf13 ...), that string is
// the key, matched as soon as it is complete, before the forms above.
//
// A character outside ASCII, and a complete sequence of no key here, is no key of the machine:
// it is refused (counted, for the host to ring the bell) and sends nothing.
//
// A paste the terminal marks (bracketed paste: CSI 200~ before it, CSI 201~ after) is text:
// the markers send nothing, a line end in it (LF, CR or CR LF) is one Enter, a tab a tab,
// printable ASCII itself. Anything else in it, control characters and ESC included, cannot be
// typed and sends nothing; the paste counts as refused once, however much of it was.
//
// ESC alone is the ESC key once the escape delay passes with nothing after it (expire); ESC
// followed by anything but [ or O is ESC and then that key. A sequence cut off by the delay
// comes out as the characters it has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/key_codes.h"
#include "terminal/terminal_caps.h"

namespace terminal {

class TerminalInput {
 public:
  // utf8: bytes above 127 come in UTF-8 sequences, each one character; else each is one.
  // described: the terminal's own key strings (TerminalCaps::keys).
  explicit TerminalInput(bool utf8 = true, std::vector<KeyString> described = {});

  // Takes bytes as read from the terminal; appends each key completed to keys.
  void feed(std::string_view bytes, std::vector<platform::Key>& keys);
  // Whether the bytes so far stop inside an escape sequence: then wait at most the escape delay
  // for more, and call expire() if none come.
  bool pending() const { return state_ != State::ground && state_ != State::utf8; }
  // The escape delay passed: what is pending comes out as keys.
  void expire(std::vector<platform::Key>& keys);
  // How many characters and sequences were refused since the last call; starts again at 0.
  int take_refused() { return std::exchange(refused_, 0); }

 private:
  enum class State : std::uint8_t { ground, escape, csi, ss3, console, utf8, skip };
  static constexpr int kMaxSequence = 16;

  void take(std::uint8_t byte, std::vector<platform::Key>& keys);
  void ground(std::uint8_t byte, std::vector<platform::Key>& keys);
  void in_sequence(std::uint8_t byte, std::vector<platform::Key>& keys);
  bool described_key(std::vector<platform::Key>& keys);
  void finish(std::vector<platform::Key>& keys);
  int csi_code() const;
  int ss3_code() const;
  void push(std::vector<platform::Key>& keys, int code);
  void keep(std::uint8_t byte);
  void refuse();
  void pasted(std::uint8_t byte, std::vector<platform::Key>& keys);

  bool utf8_;
  std::vector<KeyString> described_;
  State state_ = State::ground;
  int continuation_ = 0;  // UTF-8 bytes still to come
  std::uint8_t sequence_[kMaxSequence] = {};
  int length_ = 0;  // bytes of the sequence so far, ESC included
  int refused_ = 0;
  bool paste_ = false;          // between the markers of a paste
  bool paste_refused_ = false;  // this paste was counted as refused
  bool after_cr_ = false;       // the paste's last character was CR
};

}  // namespace terminal
