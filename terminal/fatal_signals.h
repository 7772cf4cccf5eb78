// The last rites of a run that dies of a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, ...)
// while the terminal is in the editor's modes: put the terminal back as it was found, print
// the screen's text as last drawn, then die of the same signal.
//
// The handler runs on an alternate signal stack (which a stack overflow needs anyway) and
// finds what it needs at the base of that stack, so no state lives outside this object.
// Everything it does is safe in a signal handler: write, tcsetattr, raise.
#pragma once

#include <termios.h>

#include <csignal>
#include <memory>
#include <string_view>

#include "console/code_page.h"

namespace terminal {

class FatalSignalGuard {
 public:
  // tty: the terminal's descriptor; saved: its modes as found; reset: the bytes that take the
  // terminal out of the editor's modes (attributes, cursor, keypad, alternate screen); cells:
  // the screen as last drawn, read when a signal comes. Installs the handlers.
  FatalSignalGuard(int tty, const termios& saved, std::string_view reset,
                   const console::ScreenCells& cells, bool utf8);
  // Puts back the handlers and the alternate stack found before.
  ~FatalSignalGuard();
  FatalSignalGuard(const FatalSignalGuard&) = delete;
  FatalSignalGuard& operator=(const FatalSignalGuard&) = delete;

  struct Rescue;  // what the handler reads, at the base of the alternate stack

 private:
  static void on_fatal_signal(int signal);

  std::unique_ptr<unsigned char[]> block_;  // the Rescue, then the alternate stack
  stack_t old_stack_{};
  struct sigaction old_actions_[12];
};

}  // namespace terminal
