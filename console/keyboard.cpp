#include "console/keyboard.h"

#include "console/key_maps.h"

namespace console {

namespace {
constexpr std::uint8_t kLastPlainCode = 127;
}

std::uint8_t Keyboard::read_key() {
  // 1. A code announced by the previous call is translated now, with the table chosen now.
  std::uint8_t code = pending_key;
  pending_key = 0;
  if (code != 0) return translate_key(code, map_extended_keys);
  // 2. A raw code from the selected route.
  code = raw_key();
  // 3. Ordinary keys pass unchanged (on the DOS route this includes a 0 byte).
  if (code <= kLastPlainCode) return code;
  // 4. Keypad keys are translated at once; every other code is announced with a 0.
  if (is_direct_key(code)) return translate_key(code, map_extended_keys);
  pending_key = code;
  return 0;
}

bool Keyboard::key_pressed() {
  return pending_key != 0 || view_.rom_key_status();
}

std::uint8_t Keyboard::raw_key() {
  if (keys_via_dos) return view_.dos().console_input();
  // The ROM's carry means "no key yet" and its code 0 "nothing usable": ask again.
  for (;;) {
    platform::KeyRead key = view_.rom_key_read();
    if (!key.carry && key.code != 0) return key.code;
  }
}

}  // namespace console
