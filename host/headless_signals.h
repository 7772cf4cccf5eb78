// The signals of a headless run: SIGINT raises Ctrl-Break, as at a terminal; SIGTERM, SIGHUP and
// every other stop signal (platform/stop_signals.h) end the run, after which the host program
// rescues a changed text (rescue.h). They are
// blocked and taken through a signalfd, never in a handler: at the waits for a key and, while
// the program is busy (a long load, a save), at its DOS calls and keyboard polls, no more
// often than platform::SignalPace allows. A signal that is ignored when edit
// starts (SIGINT for a command run in the background by a shell, SIGHUP under nohup) stays
// ignored.
#pragma once

#include <csignal>

#include "platform/host_link.h"
#include "platform/machine.h"
#include "platform/signal_pace.h"

namespace host {

// Wraps the host that feeds the keys: once a stop signal has come the run ends there as
// when a key script runs out (InputExhausted), and stop_signal() names it. Everything else
// goes to the host it wraps.
class HeadlessSignals : public platform::HostLink {
 public:
  // Blocks the signals it takes (one that is already pending is taken at the first look).
  explicit HeadlessSignals(platform::HostLink& inner);
  // Takes what is pending and puts back the signal mask found.
  ~HeadlessSignals() override;
  HeadlessSignals(const HeadlessSignals&) = delete;
  HeadlessSignals& operator=(const HeadlessSignals&) = delete;

  // A Ctrl-Break raised by SIGINT counts as input: no key is waited for then.
  bool wait_for_input(platform::Machine& machine) override;
  void poll_input(platform::Machine& machine) override;
  void poll_events(platform::Machine& machine) override;
  void bell() override { inner_.bell(); }
  platform::TimeOfDay time_of_day() override { return inner_.time_of_day(); }

  // The signal that ended the run, or 0.
  int stop_signal() const { return stop_signal_; }

 private:
  // Takes the signals that came; throws InputExhausted when that ends the run.
  void take(platform::Machine& machine);

  platform::HostLink& inner_;
  sigset_t old_mask_{};
  int signal_fd_ = -1;
  int stop_signal_ = 0;
  platform::SignalPace pace_;
};

}  // namespace host
