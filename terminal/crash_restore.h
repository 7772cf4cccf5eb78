// What a crash does to the terminal (the give_back_terminal rite of platform's fatal-signal
// guard): put the terminal back as it was found, then print the screen's text as last drawn.
// Everything it needs but the screen is copied in beforehand; in the handler it only copies the
// screen's rows into one array, writes, sets the modes and the descriptor's flags back.
#pragma once

#include <termios.h>

#include <string_view>

#include "console/code_page.h"
#include "platform/fatal_signals.h"
#include "terminal/screen_changes.h"

namespace terminal {

class CrashRestore {
 public:
  // tty: the terminal's descriptor; saved: its modes as found; file_flags: those of standard
  // output as found (it is written without blocking meanwhile); reset: the bytes that take the
  // terminal out of the editor's modes (attributes, cursor, keypad, alternate screen); cells:
  // changes: the screen as last drawn, read when a crash comes. Sets the rite in guard.
  CrashRestore(platform::FatalSignalGuard& guard, int tty, const termios& saved, int file_flags,
               std::string_view reset, const ScreenChanges& changes, bool utf8);
  // Clears the rite.
  ~CrashRestore();
  CrashRestore(const CrashRestore&) = delete;
  CrashRestore& operator=(const CrashRestore&) = delete;

 private:
  static void give_back(void* context, int signal);

  platform::FatalSignalGuard& guard_;
  int tty_;
  termios saved_;
  int file_flags_;
  char reset_[512];
  std::size_t reset_size_;
  const ScreenChanges& changes_;
  bool utf8_;
  char text_[console::kFinalScreenCapacity];
};

}  // namespace terminal
