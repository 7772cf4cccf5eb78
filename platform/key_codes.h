// One key as a front end hands it to the machine: a raw code of the machine's keyboard, or
// Ctrl-Break (which has no code: it is raised, not queued).
#pragma once

#include <cstdint>

namespace platform {

struct Key {
  bool is_break = false;
  std::uint8_t code = 0;

  static constexpr Key raw(std::uint8_t c) { return {false, c}; }
  static constexpr Key ctrl_break() { return {true, 0}; }
  bool operator==(const Key&) const = default;
};

// Where a front end notes each key as it reaches the machine (a record of the run).
class KeyRecorder {
 public:
  virtual ~KeyRecorder() = default;
  virtual void add(Key key) = 0;
  // Writes what is waiting; false when that failed.
  virtual bool flush() = 0;
};

}  // namespace platform
