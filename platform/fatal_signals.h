// The last rites of a run that dies of a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS): a handler runs the rites set by the layers above in order (keep the text,
// give the terminal back, say where the text went), then the process dies of the same signal.
//
// The handler runs on an alternate signal stack (which a stack overflow needs anyway) and
// finds the rites at the base of that stack, so no state lives outside this object. A rite
// must be safe in a signal handler: no allocation, no locks, only async-signal-safe calls. A
// fault inside a rite ends that rite at once (the handler is entered again and goes on with
// the next rite, never the one that faulted); a few faults in a row end the process at once.
#pragma once

#include <signal.h>

#include <cstddef>
#include <memory>

namespace platform {

// In the order they run.
enum class LastRite { keep_text, give_back_terminal, report, count };

class FatalSignalGuard {
 public:
  using Rite = void (*)(void* context, int signal);

  // Installs the handlers and the alternate stack.
  FatalSignalGuard();
  // Puts back the handlers and the alternate stack found before.
  ~FatalSignalGuard();
  FatalSignalGuard(const FatalSignalGuard&) = delete;
  FatalSignalGuard& operator=(const FatalSignalGuard&) = delete;

  // Sets (rite nullptr: clears) what the handler does at that step; context is handed to it.
  // The context must stay valid until the step is cleared.
  void set(LastRite step, Rite rite, void* context);

  struct Block;  // what the handler reads, at the base of the alternate stack

 private:
  static void on_fatal_signal(int signal);

  std::unique_ptr<unsigned char[]> block_;  // the Block, then the alternate stack
  stack_t old_stack_{};
  struct sigaction old_actions_[7];
};

// Writes size bytes of data to fd, waiting for room (also when fd does not block) at most
// timeout_ms without progress. The bytes written. Safe in a signal handler.
std::size_t write_within(int fd, const void* data, std::size_t size, int timeout_ms);

// Appends text to the buffer at out[used..capacity), cut to fit; the new used. Safe in a
// signal handler (for messages formed there).
std::size_t append_text(char* out, std::size_t used, std::size_t capacity, const char* text);

// The crash's name ("SIGSEGV"), or "a fatal signal".
const char* fatal_signal_name(int signal);

}  // namespace platform
