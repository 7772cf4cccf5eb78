// The host at a terminal: keys typed reach the machine as its raw codes (see terminal_input.h;
// Ctrl-\ and SIGINT raise Ctrl-Break), and the screen shows what video memory holds, cell by
// cell in its eight colours, with the cursor where the ROM console last placed it and in its
// shape (terminal_output.h sends it, over the terminal's own strings).
//
// The terminal is raw: no flow control, no signal keys, no line editing, so ^S ^Q ^C ^Z ^V ^O
// and ^Y are editor keys. ESC waits only kEscapeDelayMs for the rest of a key's sequence, so
// ESC as a prefix key is instant. Only cells that changed are decoded (ScreenChanges finds them)
// and only what differs from what the terminal shows is sent, one write per frame. The screen
// is brought up to date before the program would block for a key, and at most every
// kPaintIntervalMs while it pauses or while typed-ahead keys are taken.
//
// Signals are taken through a signalfd at those same moments, and while the program is busy
// (a long load, a save) at its DOS calls and keyboard polls, no more often than
// platform::SignalPace allows: SIGINT raises Ctrl-Break, SIGWINCH resizes, SIGTERM, SIGHUP and
// the other stop signals of platform/stop_signals.h (and a terminal that hangs up) end the run,
// after which the host program rescues a changed text (rescue.h). A terminal smaller than 80 by
// 25 shows the part of the screen around the cursor (viewport.h); one smaller than kMinColumns
// by kMinRows shows a notice, fitted to it, until it is large enough again. Keys typed meanwhile
// are held and reach the program once its screen can be seen, but Ctrl-Break goes through at
// once. Characters and sequences that are no key of the machine ring the bell
// (terminal_input.h).
#pragma once

#include <poll.h>
#include <sys/epoll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_reader.h"
#include "platform/fatal_signals.h"
#include "platform/host_link.h"
#include "platform/key_codes.h"
#include "platform/machine.h"
#include "platform/real_clock.h"
#include "platform/signal_pace.h"
#include "terminal/crash_restore.h"
#include "terminal/screen_changes.h"
#include "terminal/terminal_input.h"
#include "terminal/terminal_output.h"

namespace terminal {

inline constexpr int kEscapeDelayMs = 25;
// How long the end of a run stopped by a signal waits for a terminal that takes nothing.
inline constexpr int kPatienceMs = 1000;

// text in rows of at most columns - 1 characters, broken between words, at most rows of them,
// separated by CR LF.
std::string fit_to_window(std::string_view text, int rows, int columns);
inline constexpr int kPaintIntervalMs = 20;
// The most keys held while the terminal is too small (a paste of a few hundred lines).
inline constexpr std::size_t kMaxHeldKeys = 1 << 16;

class TerminalHost : public platform::HostLink {
 public:
  // recorder, when given, receives every key as it reaches the machine.
  TerminalHost(const console::ScreenReader& reader, platform::KeyRecorder* recorder);
  ~TerminalHost() override;  // stop()
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Takes the terminal on standard input and output for machine and draws its screen; a crash
  // meanwhile gives it back through guard's rite (none without a guard). Returns "" on
  // success, else what stands in the way (the terminal is then left as it was).
  std::string start(platform::Machine& machine, platform::FatalSignalGuard* guard = nullptr);
  // Gives the terminal back exactly as it was found, prints the final screen's text down to
  // its last non-blank row and then messages (whole lines) on standard error. A terminal that
  // has stopped reading is not waited for: after a stop signal for at most kPatienceMs, and
  // not at all once a write was given up. Does nothing when not started; safe to call twice.
  void stop(std::string_view messages = {});

  // Takes the keys typed; blocks until there is one, a Ctrl-Break, or the end of the run
  // (SIGTERM, SIGHUP, hang-up), for which it returns false.
  bool wait_for_input(platform::Machine& machine) override;
  // Takes the keys typed ahead without blocking. At the end of the run it throws
  // platform::InputExhausted, which ends the program.
  void poll_input(platform::Machine& machine) override;
  // Takes the signals that came meanwhile; at the end of the run it throws as poll_input does.
  void poll_events(platform::Machine& machine) override;
  void bell() override;
  // The real clock. Never gives the same hundredth twice in a row (it sleeps into the next
  // one), so a pause waits without spinning; keys typed meanwhile are taken.
  platform::TimeOfDay time_of_day() override;

  // The signal that ended the run (SIGTERM, SIGHUP, ...), or 0.
  int stop_signal() const { return stop_signal_; }

 private:
  void take_signals();
  void give_back_signals();
  void set_terminal_modes();
  void suspend();
  // Output never blocks in write (standard output does not block while the terminal is
  // taken): while the terminal takes nothing, the signals are heard. See send_bytes.
  void send(const std::string& bytes) { send_bytes(STDOUT_FILENO, bytes.data(), bytes.size()); }
  bool send_bytes(int fd, const char* data, std::size_t size);
  [[gnu::cold, gnu::noinline]] bool send_rest(int fd, const char* data, std::size_t size,
                                              ssize_t written);
  bool wait_for_room(int fd);
  void take_signal(platform::Machine& machine, int signal);
  void take_deferred_signals(platform::Machine& machine);
  bool take_input(platform::Machine& machine, int timeout_ms);
  void wait_for_keys(platform::Machine& machine);
  [[gnu::cold, gnu::noinline]] bool take_events(platform::Machine& machine,
                                                const epoll_event (&events)[2], int ready);
  bool take_ready(platform::Machine& machine, const pollfd (&fds)[2], int ready);
  [[gnu::cold, gnu::noinline]] int escape_wait(int timeout_ms);
  [[gnu::cold, gnu::noinline]] int wait_by_poll(pollfd (&fds)[2], int wait);
  [[gnu::cold, gnu::noinline]] bool wait_timed_out(platform::Machine& machine);
  static constexpr std::size_t kReadSize = 512;  // bytes a read takes at most
  void read_keys(platform::Machine& machine);
  [[gnu::cold, gnu::noinline]] void read_rest(char (&buffer)[kReadSize], ssize_t got);
  void read_signals(platform::Machine& machine);
  void deliver_typed(platform::Machine& machine);
  // The rare ways of deliver_typed (and every key while keys are recorded), wait_for_input and
  // poll_events, out of line.
  [[gnu::cold, gnu::noinline]] void deliver_held(platform::Machine& machine, bool refused);
  [[gnu::cold, gnu::noinline]] bool take_typed_ahead(platform::Machine& machine);
  [[gnu::cold, gnu::noinline]] void look_for_signals(platform::Machine& machine);
  void deliver(platform::Machine& machine, platform::Key key);
  // The key to the machine, unrecorded.
  static void hand_over(platform::Machine& machine, platform::Key key) {
    if (key.is_break)
      machine.raise_break();
    else
      machine.push_key(key.code);
  }
  void resize();
  void paint();
  void paint_if_due();
  void draw_notice();
  void end_run(int signal);
  [[noreturn]] void throw_end_of_run();
  static std::int64_t now_ms();

  // What the wait for a key, its delivery and the paint read, together in few lines of memory;
  // the state of the start and the stop comes last.
  platform::KeyRecorder* recorder_;
  platform::Machine* machine_ = nullptr;
  std::unique_ptr<TerminalOutput> output_;
  bool started_ = false;
  bool stalled_ = false;  // a write was given up: the terminal takes nothing
  bool too_small_ = false;
  bool just_waited_ = false;  // a wait for keys watched the signals just now (poll_events)
  int stop_signal_ = 0;
  int signal_fd_ = -1;
  int wait_fd_ = -1;                // an epoll set of the terminal and signal_fd_, or -1: poll them
  std::uint32_t changed_rows_ = 0;  // rows whose cells changed since the last frame
  std::uint64_t deferred_ = 0;      // signals (bit n: signal n) read while a write waited
  platform::SignalPace pace_;
  std::int64_t last_paint_ms_ = 0;
  // Video memory's count of changes at the start, until the program changes the screen.
  std::optional<std::uint64_t> untouched_generation_;
  TerminalInput input_;
  std::vector<platform::Key> keys_;   // taken from the terminal, not yet delivered
  std::vector<platform::Key> held_;   // typed while the terminal was too small
  std::int64_t escape_since_ms_ = 0;  // when the input began to wait for the escape delay
  std::string frame_;                 // the bytes of one frame, sent with one write
  ScreenChanges changes_;
  termios saved_modes_{};
  sigset_t old_mask_{};
  struct sigaction old_actions_[6]{};
  std::unique_ptr<CrashRestore> crash_restore_;
  int file_flags_ = -1;  // standard output's flags as found
  bool utf8_ = false;
  int rows_ = 0, columns_ = 0;
  platform::RealClock clock_;
};

}  // namespace terminal
