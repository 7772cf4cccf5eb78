/*
 * Serves the ROM keyboard entries from a byte queue, letting DOS act on Ctrl-Break before the
 * queue is examined and again after the host has had control.
 */
#include "platform/keyboard.h"

#include "platform/machine.h"

namespace platform {

bool Keyboard::rom_key_status() {
  machine_.dos().check_break();
  if (queue_.empty()) {
    machine_.host().poll_input(machine_);
    machine_.dos().check_break();  // the poll may have brought a Ctrl-Break
  }
  return !queue_.empty();
}

KeyRead Keyboard::rom_key_read() {
  machine_.dos().check_break();
  if (queue_.empty()) {
    if (!machine_.host().wait_for_input(machine_)) throw InputExhausted{};
    machine_.dos().check_break();
  }
  // A successful wait need not queue a code, so this guards front(); take_waiting loops on the
  // carry.
  if (queue_.empty()) return KeyRead{true, 0};
  std::uint8_t code = queue_.front();
  queue_.pop_front();
  return KeyRead{false, code};
}

std::uint8_t Keyboard::take_waiting() {
  for (;;) {
    KeyRead key = rom_key_read();
    if (!key.carry) return key.code;
  }
}

}  // namespace platform
