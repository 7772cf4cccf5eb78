// How often a busy program looks for signals between its waits for a key. A look costs a
// system call and the machine offers one at every DOS call and keyboard poll, thousands a
// second in a long load or a fast key script; a reading of the coarse clock costs none.
#pragma once

#include <time.h>

#include <cstdint>

namespace platform {

inline constexpr std::int64_t kSignalLookMs = 10;

class SignalPace {
 public:
  // True at the first call, then once kSignalLookMs have passed since the last true.
  bool due() {
    const std::int64_t now = now_ms();
    if (now < next_ms_) return false;
    next_ms_ = now + kSignalLookMs;
    return true;
  }
  // A look was taken another way (a wait that watched the signals too): the next is due
  // kSignalLookMs from now.
  void looked() { next_ms_ = now_ms() + kSignalLookMs; }

 private:
  static std::int64_t now_ms() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }

  std::int64_t next_ms_ = 0;
};

}  // namespace platform
