// The signals whose default is to end the process without a core dump, besides SIGINT: a run
// takes each of them as the end of the run, after which a changed text is rescued, instead of
// dying with it. SIGKILL cannot be taken; the crashes (SIGSEGV, SIGABRT, ...) are the
// fatal-signal guard's (fatal_signals.h).
#pragma once

#include <csignal>
#include <string>

namespace platform {

struct NamedSignal {
  int signal;
  const char* name;
};

// SIGTERM and SIGHUP first: they are what ends a run from outside almost always.
inline constexpr NamedSignal kStopSignals[] = {
    {SIGTERM, "SIGTERM"},     {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"}, {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"},     {SIGPIPE, "SIGPIPE"}, {SIGPOLL, "SIGPOLL"}, {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"},
};

// True when the signal is one of kStopSignals or a real-time one (their default ends the
// process too).
inline bool is_stop_signal(int signal) {
  for (const NamedSignal& s : kStopSignals)
    if (s.signal == signal) return true;
  return signal >= SIGRTMIN && signal <= SIGRTMAX;
}

// Adds every stop signal to set, except those ignored when the run began (SIGHUP under nohup,
// SIGPIPE ignored by the parent): they stay ignored.
inline void add_stop_signals(sigset_t& set) {
  auto add = [&set](int signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
    sigaddset(&set, signal);
  };
  for (const NamedSignal& s : kStopSignals) add(s.signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) add(signal);
}

// The signal's name as the user knows it ("SIGTERM", "SIGRTMIN+3"); "signal N" for another.
inline std::string signal_name(int signal) {
  for (const NamedSignal& s : kStopSignals)
    if (s.signal == signal) return s.name;
  if (signal >= SIGRTMIN && signal <= SIGRTMAX)
    return signal == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  return "signal " + std::to_string(signal);
}

}  // namespace platform
