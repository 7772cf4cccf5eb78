/*
 * Turns SDL key presses and UTF-8 text into the machine's key codes, keeping no state between
 * calls. A press is looked up in constant tables; one that yields nothing is either no key of the
 * machine or a character that SDL reports as text. The text functions append to the caller's
 * vector and return a count of what they left out. A caller must ask is_paste_press before
 * key_for_press, which also has an answer for both paste presses: Shift-Ins would come back as
 * plain kIns.
 */
#include "window/window_keys.h"

#include <cstdint>

namespace window {

namespace {

using namespace platform::keys;

// A key that is no character: its code, and its code with Shift (the same where the machine
// has no shifted form).
struct PressKey {
  SDL_Keycode key;
  std::uint8_t code, shifted;
};

// clang-format off
constexpr PressKey kPressKeys[] = {
    {SDLK_UP,     kUp,     kPageUp},   {SDLK_DOWN,  kDown,  kPageDown},
    {SDLK_RIGHT,  kRight,  shifted(kRight)}, {SDLK_LEFT, kLeft, shifted(kLeft)},
    {SDLK_HOME,   kHome,   shifted(kHome)},  {SDLK_END,  kEnd,  shifted(kEnd)},
    {SDLK_PAGEUP, kPageUp, kPageUp},   {SDLK_PAGEDOWN, kPageDown, kPageDown},
    {SDLK_INSERT, kIns,    kIns},      {SDLK_DELETE,   kDel,      kDel},
    {SDLK_F1,  kHelp,            kShiftHelp},
    {SDLK_F2,  function_key(2),  shifted(function_key(2))},
    {SDLK_F3,  function_key(3),  shifted(function_key(3))},
    {SDLK_F4,  function_key(4),  shifted(function_key(4))},
    {SDLK_F5,  function_key(5),  shifted(function_key(5))},
    {SDLK_F6,  function_key(6),  shifted(function_key(6))},
    {SDLK_F7,  function_key(7),  shifted(function_key(7))},
    {SDLK_F8,  function_key(8),  shifted(function_key(8))},
    {SDLK_F9,  function_key(9),  shifted(function_key(9))},
    {SDLK_F10, function_key(10), shifted(function_key(10))},
    {SDLK_F11, function_key(11), shifted(function_key(11))},
    {SDLK_F12, function_key(12), shifted(function_key(12))},
    {SDLK_RETURN,    kEnter,       kEnter},       {SDLK_KP_ENTER, kKeypadEnter, kKeypadEnter},
    {SDLK_TAB,       kTab,         kTab},         {SDLK_BACKSPACE, kBackspace,  kBackspace},
    {SDLK_ESCAPE,    kEscape,      kEscape},
};
// The keypad without Num Lock: its editing pad.
constexpr PressKey kKeypadKeys[] = {
    {SDLK_KP_8, kUp,   kPageUp},         {SDLK_KP_2, kDown, kPageDown},
    {SDLK_KP_6, kRight, shifted(kRight)}, {SDLK_KP_4, kLeft, shifted(kLeft)},
    {SDLK_KP_7, kHome, kHome},           {SDLK_KP_1, kEnd,  kEnd},
    {SDLK_KP_9, kPageUp, kPageUp},       {SDLK_KP_3, kPageDown, kPageDown},
    {SDLK_KP_0, kIns,  kIns},            {SDLK_KP_PERIOD, kDel, kDel},
};
// Ctrl with a character that is no letter: the control codes.
struct ControlKey {
  SDL_Keycode key;
  std::uint8_t code;
};
// SDL names a key by its unshifted symbol, so on a US layout Ctrl-^ arrives as SDLK_6, Ctrl-_ as
// SDLK_MINUS and Ctrl-@ as SDLK_2. The symbols have entries too, for layouts where they have keys
// of their own.
constexpr ControlKey kControlKeys[] = {
    {SDLK_LEFTBRACKET, 27}, {SDLK_RIGHTBRACKET, 29}, {SDLK_6, 30}, {SDLK_CARET, 30},
    {SDLK_MINUS, 31},       {SDLK_UNDERSCORE, 31},   {SDLK_2, 0},  {SDLK_AT, 0},
    {SDLK_SPACE, 0},
};
// clang-format on

bool is_printable(unsigned char c) {
  return c >= 32 && c < 127;
}

// A UTF-8 lead byte's character length; 1 for a byte that leads nothing (taken alone).
std::size_t character_length(unsigned char lead) {
  // A stray continuation byte (0x80 to 0xBF) gives 1, so each is counted by itself.
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

std::optional<platform::Key> key_for_press(SDL_Keycode key, Uint16 modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  for (const PressKey& k : kPressKeys)
    if (k.key == key) return platform::Key::raw(shift ? k.shifted : k.code);
  // With Num Lock on, the keypad's digits fall through to the Ctrl test and are left to text
  // input.
  if ((modifiers & KMOD_NUM) == 0)
    for (const PressKey& k : kKeypadKeys)
      if (k.key == key) return platform::Key::raw(shift ? k.shifted : k.code);
  // Without Ctrl a character key must give nothing here, or it would be typed twice: once for the
  // press and once for its text.
  if ((modifiers & KMOD_CTRL) == 0) return std::nullopt;
  if (key == SDLK_BACKSLASH || key == SDLK_PAUSE) return platform::Key::ctrl_break();
  // SDL's letter keycodes are the lower-case ASCII codes, with or without Shift, so Ctrl-C is 99 -
  // 97 + 1 = 3.
  if (key >= SDLK_a && key <= SDLK_z)
    return platform::Key::raw(static_cast<std::uint8_t>(key - SDLK_a + 1));
  for (const ControlKey& k : kControlKeys)
    if (k.key == key) return platform::Key::raw(k.code);
  return std::nullopt;
}

bool is_paste_press(SDL_Keycode key, Uint16 modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  return (key == SDLK_v && ctrl && shift) || (key == SDLK_INSERT && shift && !ctrl);
}

int text_keys(std::string_view text, std::vector<platform::Key>& keys) {
  int refused = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_printable(c))
      keys.push_back(platform::Key::raw(c));
    else
      ++refused;
    // Steps over the whole character, so that "é" (0xC3 0xA9) counts as one refusal, not two. A
    // character cut short at the end takes i past the size, which ends the loop.
    i += character_length(c);
  }
  return refused;
}

int paste_keys(std::string_view text, std::vector<platform::Key>& keys) {
  int untypable = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      keys.push_back(platform::Key::raw(kEnter));
      // CR LF is taken in one step: "a\r\nb" gives a, Enter, b, while "\n\r" gives two Enters. The
      // size is tested before the next byte is read, as a CR may be the last one.
      i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (c == '\t')
      keys.push_back(platform::Key::raw(kTab));
    else if (is_printable(c))
      keys.push_back(platform::Key::raw(c));
    else
      ++untypable;
    i += character_length(c);
  }
  return untypable;
}

}  // namespace window
