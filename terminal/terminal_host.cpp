#include "terminal/terminal_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "console/code_page.h"
#include "platform/dos.h"
#include "platform/posix_files.h"
#include "platform/stop_signals.h"
#include "terminal/viewport.h"

namespace terminal {

namespace {

// The signals taken through the signalfd.
constexpr int kTakenSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

}  // namespace

// Words are put on a row while they fit, short of the last column (writing there may move the
// cursor on by itself); a word longer than a row is cut. Rows past the window's last are left
// out, and no line break follows the last row, which would scroll.
std::string fit_to_window(std::string_view text, int rows, int columns) {
  const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 1));
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, std::min(end - at, width));
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.emplace_back(word);
    } else {
      if (!line.empty()) line += ' ';
      line += word;
    }
    at += word.size();
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(std::max(rows, 1)); ++i)
    out += (i ? "\r\n" : "") + lines[i];
  return out;
}

TerminalHost::TerminalHost(const console::ScreenReader& reader, platform::KeyRecorder* recorder)
    : recorder_(recorder), changes_(reader) {
  keys_.reserve(256);
  frame_.reserve(1 << 16);
}

TerminalHost::~TerminalHost() {
  stop();
}

// --- taking and giving back the terminal

// 1. Note the terminal's modes as found; without them there is no terminal.
// 2. Take the signals.
// 3. The terminal's description, which must be able to place the cursor; the locale's
//    character set. Then the raw modes.
// 4. The fatal-signal guard; take the screen over and draw it.
std::string TerminalHost::start(platform::Machine& machine, platform::FatalSignalGuard* guard) {
  if (started_) return "";
  if (::tcgetattr(STDIN_FILENO, &saved_modes_) != 0) return "standard input is not a terminal";

  take_signals();
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  std::string error;
  const std::optional<TerminalCaps> caps = read_terminal_caps(nullptr, error);
  if (!caps) {
    give_back_signals();
    return "cannot show the screen on this terminal (TERM=" + std::string(term ? term : "") +
           "): " + error;
  }
  output_ = std::make_unique<TerminalOutput>(*caps, utf8_);
  input_ = TerminalInput(utf8_, caps->keys);
  set_terminal_modes();
  file_flags_ = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (file_flags_ >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, file_flags_ | O_NONBLOCK);
  stalled_ = false;
  if (guard)
    crash_restore_ = std::make_unique<CrashRestore>(*guard, STDIN_FILENO, saved_modes_, file_flags_,
                                                    output_->leave_bytes(), changes_, utf8_);
  machine_ = &machine;
  started_ = true;
  untouched_generation_ = machine.video().generation();
  frame_.clear();
  output_->enter(frame_);
  send(frame_);
  resize();
  return "";
}

// SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT and the other stop signals come through
// the signalfd, blocked for delivery; the handlers of the first six are noted to be put back.
void TerminalHost::take_signals() {
  sigset_t taken;
  sigemptyset(&taken);
  platform::add_stop_signals(taken);
  for (int signal : kTakenSignals) sigaddset(&taken, signal);
  ::sigprocmask(SIG_BLOCK, &taken, &old_mask_);
  signal_fd_ = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the descriptor the signals would never be seen: leave them to their handlers.
  if (signal_fd_ < 0) ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  // The terminal and the signals are waited for together, registered once (poll would
  // register both again at every wait).
  wait_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  for (int fd : {STDIN_FILENO, signal_fd_}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (wait_fd_ >= 0 && fd >= 0 && ::epoll_ctl(wait_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(wait_fd_);
      wait_fd_ = -1;  // poll it is
    }
  }
  for (std::size_t i = 0; i < std::size(kTakenSignals); ++i)
    ::sigaction(kTakenSignals[i], nullptr, &old_actions_[i]);
}

// Takes what is pending (the run is over), then puts back the handlers and the mask.
void TerminalHost::give_back_signals() {
  if (signal_fd_ >= 0) {
    signalfd_siginfo info;
    while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
    }
    ::close(signal_fd_);
    signal_fd_ = -1;
  }
  if (wait_fd_ >= 0) {
    ::close(wait_fd_);
    wait_fd_ = -1;
  }
  for (std::size_t i = 0; i < std::size(kTakenSignals); ++i)
    ::sigaction(kTakenSignals[i], &old_actions_[i], nullptr);
  ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

// Raw input (no signal keys, no flow control, no line editing, no CR to LF, eight bits), reads
// that never wait (poll says when there is something), and output as it is written (a line
// feed stays a line feed).
void TerminalHost::set_terminal_modes() {
  termios modes = saved_modes_;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP |
                                          INPCK | BRKINT | PARMRK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO | ECHONL);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// Writes the bytes whole, waiting for room when the terminal takes none. False when the rest
// was given up (see wait_for_room); the terminal then shows anything, so the next frame is
// drawn whole. A frame almost always goes in its first write; the rest, out of line.
bool TerminalHost::send_bytes(int fd, const char* data, std::size_t size) {
  if (size == 0 || stalled_) [[unlikely]]
    return size == 0;
  const ssize_t n = ::write(fd, data, size);
  if (n == static_cast<ssize_t>(size)) [[likely]]
    return true;
  return send_rest(fd, data, size, n);
}

// send_bytes after a first write that returned written.
bool TerminalHost::send_rest(int fd, const char* data, std::size_t size, ssize_t written) {
  std::size_t done = 0;
  for (ssize_t n = written;; n = ::write(fd, data + done, size - done)) {
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
    } else if (n < 0 && errno != EAGAIN) {
      return false;  // gone: the reads see the hang-up
    } else if (!wait_for_room(fd)) {
      stalled_ = true;
      if (output_) output_->invalidate();
    }
    if (done == size || stalled_) return done == size;
  }
}

// Waits for room in fd and for the signals together. A stop signal ends the run and the wait;
// once the run has ended the wait lasts at most kPatienceMs. The other signals are kept for
// the next look (take_deferred_signals): taking them here could paint, inside a paint. False
// when the wait was given up.
bool TerminalHost::wait_for_room(int fd) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {signal_fd_, POLLIN, 0}};
    const bool ended = stop_signal_ != 0;
    const int ready = ::poll(fds, signal_fd_ >= 0 ? 2 : 1, ended ? kPatienceMs : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      end_run(SIGHUP);
      return false;
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
        const int signal = static_cast<int>(info.ssi_signo);
        if (signal == SIGTERM || signal == SIGHUP || platform::is_stop_signal(signal))
          end_run(signal);
        else if (signal < 64)
          deferred_ |= std::uint64_t{1} << signal;
      }
      if (stop_signal_) return false;
    }
    if (fds[0].revents & POLLOUT) return true;
  }
}

// Stopped (SIGTSTP): the terminal as found, then stop; on going on, the editor's modes and the
// whole screen again.
void TerminalHost::suspend() {
  frame_.clear();
  output_->leave(frame_);
  send(frame_);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
  if (file_flags_ >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, file_flags_);
  ::kill(::getpid(), SIGSTOP);
  if (file_flags_ >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, file_flags_ | O_NONBLOCK);
  set_terminal_modes();
  frame_.clear();
  output_->enter(frame_);
  send(frame_);
  resize();
}

// 1. Bring the cells up to date, for the text printed at the end.
// 2. Give the screen, cursor and keypad back; then the modes exactly as found (at once, not
//    after the output drained, when the terminal takes nothing).
// 3. Print the final screen's text and the messages, while the signals are still heard.
// 4. The signals and standard output's flags as found.
void TerminalHost::stop(std::string_view messages) {
  if (!started_) return;
  started_ = false;
  changes_.refresh(machine_->video());
  frame_.clear();
  output_->leave(frame_);
  send(frame_);
  crash_restore_.reset();
  ::tcsetattr(STDIN_FILENO, stalled_ ? TCSANOW : TCSADRAIN, &saved_modes_);
  if (recorder_) recorder_->flush();

  char text[console::kFinalScreenCapacity];
  const std::size_t size = console::format_final_screen(changes_.cells(), utf8_, text, sizeof text);
  send_bytes(STDOUT_FILENO, text, size);
  send_bytes(STDERR_FILENO, messages.data(), messages.size());

  give_back_signals();
  if (file_flags_ >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, file_flags_);
}

// --- keys and signals

// A key already queued (typed ahead) is taken after a look for what came meanwhile, with the
// screen painted at most every kPaintIntervalMs. Otherwise the screen is painted and the wait
// begins at once: a key typed during the work shows up as soon as the wait starts, so the
// look would only cost a system call per key.
// A key that ends a wait finds the screen just painted and nothing run since: it is taken
// without a look at the clock (bench/pty_footprint.py down 40 30 35: wait_for_input 17 lines of
// code a key with paint_if_due after the wait).
bool TerminalHost::wait_for_input(platform::Machine& machine) {
  const auto has_key = [&] { return machine.keyboard().queued() > 0 || machine.break_raised(); };
  if (has_key()) [[unlikely]]
    return take_typed_ahead(machine);
  for (;;) {
    if (stop_signal_) [[unlikely]]
      return false;
    paint();
    if (recorder_) [[unlikely]]
      recorder_->flush();
    wait_for_keys(machine);
    if (stop_signal_) [[unlikely]]
      return false;
    if (has_key()) return true;
  }
}

bool TerminalHost::take_typed_ahead(platform::Machine& machine) {
  take_input(machine, 0);
  if (stop_signal_) return false;
  paint_if_due();
  return true;
}

void TerminalHost::poll_input(platform::Machine& machine) {
  take_input(machine, 0);
  if (stop_signal_) throw_end_of_run();
  paint_if_due();
}

// Only the signals (a resize redraws at once); keys typed meanwhile wait for the program to
// ask for them. The call that follows a wait for keys at once (the machine's check for a
// Ctrl-Break after the wait) could not find a look due: it skips the clock.
void TerminalHost::poll_events(platform::Machine& machine) {
  if (std::exchange(just_waited_, false) || !started_ || stop_signal_ || signal_fd_ < 0 ||
      !pace_.due())
    return;
  look_for_signals(machine);
}

void TerminalHost::look_for_signals(platform::Machine& machine) {
  if (deferred_) take_deferred_signals(machine);
  read_signals(machine);
  if (stop_signal_) throw_end_of_run();
}

// Waits up to timeout_ms (-1: as long as it takes) for the terminal or a signal, then takes
// what is there. True when anything came.
// The rare ways (typed-ahead signals, an ESC waiting for the rest of its sequence, a wait
// without epoll, a wait that timed out) are out of line: bench/pty_footprint.py down 40 30 35:
// wait_for_input, where this was inlined, 15 lines of code a key with them in line.
bool TerminalHost::take_input(platform::Machine& machine, int timeout_ms) {
  // A paint stalled by the terminal may have taken a stop signal: the run ends, no wait.
  if (!started_ || stop_signal_) return false;
  if (deferred_) [[unlikely]]
    take_deferred_signals(machine);
  // An ESC waits at most the escape delay for the rest of its sequence.
  const int wait = input_.pending() ? escape_wait(timeout_ms) : timeout_ms;
  if (wait_fd_ >= 0) [[likely]] {
    epoll_event events[2];
    return take_events(machine, events, ::epoll_wait(wait_fd_, events, 2, wait));
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
  return take_ready(machine, fds, wait_by_poll(fds, wait));
}

// The wait of wait_for_input, as long as it takes. Its usual end, the terminal's bytes alone,
// takes them at once; any other end, and a wait that is timed or polled or finds signals kept,
// goes the general way (take_input, take_events), out of line.
void TerminalHost::wait_for_keys(platform::Machine& machine) {
  if (!started_ || stop_signal_ || deferred_ || input_.pending() || wait_fd_ < 0) [[unlikely]] {
    take_input(machine, -1);
    return;
  }
  epoll_event events[2];
  const int ready = ::epoll_wait(wait_fd_, events, 2, -1);
  if (ready == 1 && events[0].data.fd == STDIN_FILENO && events[0].events == EPOLLIN) [[likely]] {
    // The wait watched the signal descriptor too (see take_ready).
    pace_.looked();
    just_waited_ = true;
    read_keys(machine);
    return;
  }
  take_events(machine, events, ready);
}

// What epoll found, as poll's results.
bool TerminalHost::take_events(platform::Machine& machine, const epoll_event (&events)[2],
                               int ready) {
  // epoll's event bits are poll's.
  static_assert(EPOLLIN == POLLIN && EPOLLHUP == POLLHUP && EPOLLERR == POLLERR);
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
  for (int i = 0; i < ready; ++i)
    fds[events[i].data.fd == STDIN_FILENO ? 0 : 1].revents =
        static_cast<short>(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR));
  return take_ready(machine, fds, ready);
}

// The signals, then the keys, then a hang-up; nothing came: perhaps an ESC's delay is over.
bool TerminalHost::take_ready(platform::Machine& machine, const pollfd (&fds)[2], int ready) {
  if (ready <= 0) [[unlikely]]
    return ready == 0 && wait_timed_out(machine);
  // The wait watched the signal descriptor: a look at the program's next DOS calls would only
  // find it empty (a read failing with EAGAIN at every key).
  pace_.looked();
  if (fds[1].revents & POLLIN) [[unlikely]]
    read_signals(machine);
  if (fds[0].revents & POLLIN) read_keys(machine);
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) [[unlikely]]
    end_run(SIGHUP);
  return true;
}

int TerminalHost::escape_wait(int timeout_ms) {
  const int left = static_cast<int>(escape_since_ms_ + kEscapeDelayMs - now_ms());
  return timeout_ms < 0 ? std::max(left, 0) : std::min(timeout_ms, std::max(left, 0));
}

int TerminalHost::wait_by_poll(pollfd (&fds)[2], int wait) {
  return ::poll(fds, signal_fd_ >= 0 ? 2 : 1, wait);
}

// Nothing came: an ESC whose delay is over is a key of its own.
bool TerminalHost::wait_timed_out(platform::Machine& machine) {
  pace_.looked();
  if (!input_.pending() || now_ms() < escape_since_ms_ + kEscapeDelayMs) return false;
  input_.expire(keys_);
  deliver_typed(machine);
  return true;
}

// The bytes there are, as keys. A key's bytes come in one short read; the rest (a full read,
// an interrupted or failed one), out of line.
void TerminalHost::read_keys(platform::Machine& machine) {
  const bool was_pending = input_.pending();
  char buffer[kReadSize];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) [[likely]]
    input_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys_);
  else
    read_rest(buffer, n);
  if (input_.pending() && !was_pending) [[unlikely]]
    escape_since_ms_ = now_ms();
  deliver_typed(machine);
}

// read_keys after a first read that returned got.
void TerminalHost::read_rest(char (&buffer)[kReadSize], ssize_t got) {
  for (ssize_t n = got;; n = ::read(STDIN_FILENO, buffer, sizeof buffer)) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) end_run(SIGHUP);  // the terminal went away
    if (n <= 0) return;
    input_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys_);
    // A short read took all there was; what comes later wakes the next poll.
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

// The keys taken from the terminal reach the machine in order. While the screen cannot be seen
// (the terminal is too small) they are held, up to kMaxHeldKeys, and reach it once it can;
// Ctrl-Break goes through at once. A key refused, or one that finds no room, rings the bell.
void TerminalHost::deliver_typed(platform::Machine& machine) {
  const bool refused = input_.take_refused() > 0;
  if (too_small_ || refused || !held_.empty() || recorder_) [[unlikely]] {
    deliver_held(machine, refused);
    return;
  }
  for (const platform::Key& key : keys_) hand_over(machine, key);
  keys_.clear();
}

// deliver_typed while keys are held, one was refused, or the keys are recorded.
void TerminalHost::deliver_held(platform::Machine& machine, bool refused) {
  if (too_small_) {
    for (const platform::Key& key : keys_) {
      if (key.is_break)
        deliver(machine, key);
      else if (held_.size() < kMaxHeldKeys)
        held_.push_back(key);
      else
        refused = true;
    }
  } else {
    for (const platform::Key& key : held_) deliver(machine, key);
    for (const platform::Key& key : keys_) deliver(machine, key);
    if ((!keys_.empty() || !held_.empty()) && recorder_) recorder_->flush();
    held_.clear();
  }
  keys_.clear();
  if (refused) {
    frame_.clear();
    output_->bell(frame_);
    send(frame_);
  }
}

void TerminalHost::read_signals(platform::Machine& machine) {
  signalfd_siginfo info;
  while (::read(signal_fd_, &info, sizeof info) == sizeof info)
    take_signal(machine, static_cast<int>(info.ssi_signo));
}

void TerminalHost::take_deferred_signals(platform::Machine& machine) {
  const std::uint64_t signals = deferred_;
  deferred_ = 0;
  for (int signal = 1; signal < 64; ++signal)
    if (signals & (std::uint64_t{1} << signal)) take_signal(machine, signal);
}

void TerminalHost::take_signal(platform::Machine& machine, int signal) {
  switch (signal) {
    case SIGINT:
      deliver(machine, platform::Key::ctrl_break());
      break;
    case SIGWINCH:
      resize();
      break;
    case SIGTSTP:
      suspend();
      break;
    case SIGCONT:
      // Stopped by another hand: the screen may show anything now.
      set_terminal_modes();
      output_->invalidate();
      paint();
      break;
    default:
      if (signal == SIGTERM || signal == SIGHUP || platform::is_stop_signal(signal))
        end_run(signal);
      break;
  }
}

void TerminalHost::deliver(platform::Machine& machine, platform::Key key) {
  if (recorder_) recorder_->add(key);
  hand_over(machine, key);
}

void TerminalHost::end_run(int signal) {
  if (!stop_signal_) stop_signal_ = signal;
}

void TerminalHost::throw_end_of_run() {
  throw platform::InputExhausted{};
}

// --- the clock and the bell

std::int64_t TerminalHost::now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

platform::TimeOfDay TerminalHost::time_of_day() {
  if (started_) {
    take_input(*machine_, 0);
    if (stop_signal_) throw_end_of_run();
    paint_if_due();
  }
  return clock_.now();
}

void TerminalHost::bell() {
  if (!started_) return;
  paint();
  frame_.clear();
  output_->bell(frame_);
  send(frame_);
}

// --- the screen

// The terminal's size: the screen (all of it, or the part that fits, viewport.h), or the notice
// while it is too small; keys held meanwhile go on to the program once it is large enough.
void TerminalHost::resize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  } else if (rows_ == 0) {
    rows_ = kMinRows;
    columns_ = kMinColumns;
  }
  too_small_ = !fits(rows_, columns_);
  output_->set_size(rows_, columns_);
  output_->invalidate();
  if (too_small_) {
    draw_notice();
    return;
  }
  if (!held_.empty()) deliver_typed(*machine_);
  paint();
}

void TerminalHost::draw_notice() {
  const std::string text = "edit needs at least " + std::to_string(kMinColumns) + " by " +
                           std::to_string(kMinRows) + "; this terminal is " +
                           std::to_string(columns_) + " by " + std::to_string(rows_) +
                           ". Make it larger to go on; keys typed until then wait, but Ctrl-\\ "
                           "breaks off at once.";
  frame_.clear();
  output_->notice(fit_to_window(text, rows_, columns_), frame_);
  send(frame_);
}

void TerminalHost::paint_if_due() {
  if (now_ms() - last_paint_ms_ >= kPaintIntervalMs) paint();
}

// 1. Decode the cells that changed in video memory.
// 2. Send what makes the terminal show them, and the cursor where the ROM last placed it, in
//    its shape: nothing when it shows that already.
// Nothing is painted while the program has not touched the screen since the start: its first
// frame clears the terminal anyway, and the power-on screen would only be decoded for it.
void TerminalHost::paint() {
  if (!started_ || too_small_) return;
  if (untouched_generation_ && *untouched_generation_ == machine_->video().generation()) return;
  untouched_generation_.reset();
  const platform::RomConsole& rom = machine_->rom();
  changed_rows_ |= changes_.refresh(machine_->video());
  TerminalOutput::Cursor cursor;
  cursor.row = rom.shown_row();
  cursor.column = rom.shown_column();
  cursor.shape = rom.cursor_shape();
  frame_.clear();
  if (changes_.delta_known() && changes_.delta().rows == changed_rows_)
    output_->frame(cursor, frame_, changes_.delta());
  else
    output_->frame(changes_.cells(), cursor, frame_, changed_rows_);
  changed_rows_ = 0;
  if (!frame_.empty()) send(frame_);
  last_paint_ms_ = now_ms();
}

}  // namespace terminal
