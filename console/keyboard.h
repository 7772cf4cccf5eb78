// Keyboard input: the machine's raw key codes converted to the two-byte convention (an
// ordinary key gives its character; an extended key gives 0 and then its code).
#pragma once

#include <cstdint>

#include "console/machine_view.h"

namespace console {

class Keyboard {
 public:
  explicit Keyboard(MachineView& view) : view_(view) {}

  std::uint8_t pending_key = 0;   // a raw code announced with 0 and not yet delivered
  bool keys_via_dos = true;       // true: DOS function 08h; false: rom_key_read
  bool map_extended_keys = true;  // true: extended_key_map; false: plain_key_map

  // Waits for and consumes one byte of the converted stream; 0 announces an extended key.
  std::uint8_t read_key();
  // Never waits, consumes nothing: true while a code is pending or the ROM has a key.
  bool key_pressed();

 private:
  // One raw code from DOS function 08h or from rom_key_read, as keys_via_dos says.
  std::uint8_t raw_key();

  MachineView& view_;
};

}  // namespace console
