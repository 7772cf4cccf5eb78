// The machine's keyboard: a queue of raw codes (one byte per key press, codes 128 and up
// for the function, cursor, keypad and HELP keys) and the two ROM entries over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

class Machine;

// The result of the keyboard-read entry: carry set means no key yet.
struct KeyRead {
  bool carry = true;
  std::uint8_t code = 0;
};

class Keyboard {
 public:
  explicit Keyboard(Machine& machine) : machine_(machine) {}

  void push(std::uint8_t raw_code) { queue_.push_back(raw_code); }
  std::size_t queued() const { return queue_.size(); }

  // The entry at 0040:0003 with AX = 1: true (zero flag clear) when a key is waiting.
  // Never waits; gives the host a chance to queue typed-ahead keys; acts on a pending
  // Ctrl-Break first.
  bool rom_key_status();
  // The entry at 0040:0051 with AH = 1. When the queue is empty it asks the host to wait for a
  // key; if none will ever come it throws InputExhausted. Acts on a pending Ctrl-Break first.
  // Returns carry clear with the next code (which may be 0, "nothing usable"), or carry set
  // when still nothing is there after the wait.
  KeyRead rom_key_read();
  // Takes the next code for DOS console input, waiting as rom_key_read does.
  std::uint8_t take_waiting();

 private:
  Machine& machine_;
  std::deque<std::uint8_t> queue_;
};

}  // namespace platform
