#include "host/headless_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/stop_signals.h"

namespace host {

namespace {

bool ignored(int signal) {
  struct sigaction action {};
  return ::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

HeadlessSignals::HeadlessSignals(platform::HostLink& inner) : inner_(inner) {
  sigset_t taken;
  sigemptyset(&taken);
  if (!ignored(SIGINT)) sigaddset(&taken, SIGINT);
  platform::add_stop_signals(taken);
  ::sigprocmask(SIG_BLOCK, &taken, &old_mask_);
  signal_fd_ = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the descriptor the signals would never be seen: leave them to their defaults.
  if (signal_fd_ < 0) ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

HeadlessSignals::~HeadlessSignals() {
  if (signal_fd_ < 0) return;
  signalfd_siginfo info;
  while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
  }
  ::close(signal_fd_);
  ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

// SIGINT raises Ctrl-Break; the first stop signal ends the run. Once it has ended,
// nothing more is taken. A key script is taken at full speed, so even the waits for a key
// look only at the pace's moments.
void HeadlessSignals::take(platform::Machine& machine) {
  if (stop_signal_ || signal_fd_ < 0 || !pace_.due()) return;
  signalfd_siginfo info;
  while (!stop_signal_ && ::read(signal_fd_, &info, sizeof info) == sizeof info) {
    if (info.ssi_signo == SIGINT)
      machine.raise_break();
    else
      stop_signal_ = static_cast<int>(info.ssi_signo);
  }
  if (stop_signal_) throw platform::InputExhausted{};
}

bool HeadlessSignals::wait_for_input(platform::Machine& machine) {
  if (stop_signal_) return false;
  take(machine);
  return machine.break_raised() || inner_.wait_for_input(machine);
}

void HeadlessSignals::poll_input(platform::Machine& machine) {
  if (stop_signal_) throw platform::InputExhausted{};
  take(machine);
  inner_.poll_input(machine);
}

void HeadlessSignals::poll_events(platform::Machine& machine) {
  take(machine);
  inner_.poll_events(machine);
}

}  // namespace host
