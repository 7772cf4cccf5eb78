// What the keys of a Linux terminal send to the machine: the keypad and function keys as the
// machine's raw codes, Ctrl-\ as Ctrl-Break, ordinary characters as their codes.
//
//   Up Down Right Left Home End      0xA5 0xA6 0xA7 0xA8 0xA9 0xAA  (keypad 7 1 9 3 too)
//   PgUp PgDn Ins Del                0xE5 0xE6 0xA3 0xE3
//   F1                               0x95, the HELP key
//   F2 .. F12                        0x98 .. 0xA2, the machine's F2 .. F12 (Shift-F1: its F1)
//   Backspace (^H or DEL)            8          keypad Enter   0x8D
//   Ctrl-\ (28)                      Ctrl-Break; the editor has no use for code 28
//   other characters 0 .. 126        their code; characters outside ASCII send nothing
#pragma once

#include <optional>
#include <span>

#include "host/key_script.h"

namespace host {

inline constexpr int kCtrlBreakCharacter = 28;  // Ctrl-backslash

// Sequences that terminals send for these keys whatever their terminal description says (the
// cursor keys in either cursor mode, the editing pad's VT220 codes, F1 to F4 as PF1 to PF4), so
// they work also under a TERM that does not quite fit. Each is known to the library unless
// the terminal description gives that sequence another meaning.
struct KeySequence {
  const char* bytes;
  int key;  // the terminal library's key code
};
std::span<const KeySequence> alternate_key_sequences();

// A key code of the terminal library (KEY_UP, KEY_F(1), ...); nothing for keys the machine
// does not have.
std::optional<ScriptKey> key_for_terminal_key(int key);
// A character typed at the terminal.
std::optional<ScriptKey> key_for_terminal_character(unsigned character);

}  // namespace host
