// What the emulated machine needs from the world outside it. The host program implements
// this twice: once for a person at a terminal, once for a key script.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

// The time of day as DOS reports it.
struct TimeOfDay {
  std::uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

class HostLink {
 public:
  virtual ~HostLink() = default;
  // The program waits for a key and the keyboard queue is empty. Block until the host has
  // queued at least one key (Machine::push_key) or raised Ctrl-Break (Machine::raise_break);
  // return false when no key will ever come (a key script has run out).
  virtual bool wait_for_input(Machine& machine) = 0;
  // The program asks whether a key is waiting and the queue is empty: queue any key that is
  // already there (typed ahead), without blocking. By default nothing comes.
  virtual void poll_input(Machine& machine) { (void)machine; }
  // The program is busy, however long it has not waited for a key: called at every DOS call
  // and keyboard poll. Take what came from outside meanwhile, without blocking: a Ctrl-Break
  // (Machine::raise_break, acted on at once), or the end of the run (throw InputExhausted).
  // Called very often, so an implementation looks only as often as it must to answer within a
  // fraction of a second. Never called while the stack unwinds. By default nothing comes.
  virtual void poll_events(Machine& machine) { (void)machine; }
  // The ROM console received the bell (7).
  virtual void bell() = 0;
  // The time of day: the real clock at a terminal, a virtual clock in a scripted run.
  virtual TimeOfDay time_of_day() = 0;
};

}  // namespace platform
