/*
 * Replays scripted keys through an index that only moves forward, and derives the time from a
 * count of readings.
 */
#include "host/script_host.h"

namespace host {

bool ScriptHost::wait_for_input(platform::Machine& machine) {
  // The index stays at the end, so further calls return false too.
  if (next_ == keys_.size()) {
    used_up_ = true;
    return false;
  }
  const ScriptKey key = keys_[next_++];
  if (recorder_) recorder_->add(key);
  if (key.is_break)
    machine.raise_break();
  else
    machine.push_key(key.code);
  return true;
}

platform::TimeOfDay ScriptHost::time_of_day() {
  const std::uint32_t t = ticks_++;
  platform::TimeOfDay time;
  // For example, count 6150 gives 0:01:01.50.
  time.hundredths = static_cast<std::uint8_t>(t % 100);
  time.seconds = static_cast<std::uint8_t>(t / 100 % 60);
  time.minutes = static_cast<std::uint8_t>(t / 6000 % 60);
  time.hours = static_cast<std::uint8_t>(t / 360000 % 24);
  return time;
}

}  // namespace host
