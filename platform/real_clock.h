// The time of day from the host's clock, for a front end that runs in real time. Two readings
// never give the same hundredth: the program times its pauses by watching the hundredths
// change, so a reading that would repeat the last one sleeps into the next.
#pragma once

#include <time.h>

#include "platform/host_link.h"

namespace platform {

class RealClock {
 public:
  TimeOfDay now() {
    constexpr long kHundredthNs = 10000000;
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    if (static_cast<int>(t.tv_nsec / kHundredthNs) == last_hundredths_) {
      timespec pause{0, kHundredthNs - t.tv_nsec % kHundredthNs};
      ::nanosleep(&pause, nullptr);
      ::clock_gettime(CLOCK_REALTIME, &t);
    }
    tm local;
    ::localtime_r(&t.tv_sec, &local);
    TimeOfDay time;
    time.hours = static_cast<std::uint8_t>(local.tm_hour);
    time.minutes = static_cast<std::uint8_t>(local.tm_min);
    time.seconds = static_cast<std::uint8_t>(local.tm_sec);
    time.hundredths = static_cast<std::uint8_t>(t.tv_nsec / kHundredthNs);
    last_hundredths_ = time.hundredths;
    return time;
  }

 private:
  int last_hundredths_ = -1;
};

}  // namespace platform
