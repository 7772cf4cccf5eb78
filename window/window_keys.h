// The window's keyboard as the machine's: what SDL reports for a key or a text, turned into the
// machine's raw codes (platform/key_codes.h), as the terminal's keys are.
//
//   printable ASCII (text input)      its code; any other character is refused
//   Enter Tab Backspace Esc           13 9 8 27, keypad Enter 0x8D
//   Ctrl with a letter, [ ] ^ _ @     the control code; Ctrl-\ and Ctrl-Pause are Ctrl-Break
//   the cursor keys, Home, End        their codes; with Shift their shifted codes
//   PgUp PgDn Ins Del                 0xE5 0xE6 0xA3 0xE3 (the keypad's without Num Lock too)
//   F1 (the HELP key), F2 .. F12      0x95, 0x98 .. 0xA2; with Shift 0xD7 .. 0xE2
// Ctrl and Alt are dropped on the keys that are no characters: Ctrl-Up is Up.
//
// A paste types the text as keys: each line end (CR LF, CR or LF) one Enter, a tab Tab,
// printable ASCII itself; anything else is untypable and left out.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"

namespace window {

// The key a key press stands for; nothing when it is no key of the machine or is typed as text
// (then SDL reports the text, text_keys).
std::optional<platform::Key> key_for_press(SDL_Keycode key, Uint16 modifiers);

// Whether the press asks for the clipboard to be pasted: Ctrl-Shift-V or Shift-Ins.
bool is_paste_press(SDL_Keycode key, Uint16 modifiers);

// The keys of text typed (UTF-8), appended to keys; returns how many characters were refused.
int text_keys(std::string_view text, std::vector<platform::Key>& keys);

// The keys of a pasted text (UTF-8), appended to keys; returns how many characters were left
// out as untypable.
int paste_keys(std::string_view text, std::vector<platform::Key>& keys);

}  // namespace window
