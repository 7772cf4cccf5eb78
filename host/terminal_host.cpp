#include "host/terminal_host.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/code_page.h"
#include "host/screen_dump.h"
#include "host/terminal_keys.h"
#include "platform/dos.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace host {

namespace {

// The signals taken through the signalfd, and whose handlers the terminal library may replace.
constexpr int kTakenSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP};
constexpr int kTakenThroughFd = 4;  // the first four; SIGTSTP stays the library's

// The machine's colour numbers (bit 0 blue, bit 1 red, bit 2 green) as the library's colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_RED,    COLOR_MAGENTA,
                                    COLOR_GREEN, COLOR_CYAN, COLOR_YELLOW, COLOR_WHITE};

// One pair per foreground and background; white on black is pair 0, the library's default
// pair, so that 64 pairs are enough.
constexpr short pair_number(int fg, int bg) {
  return static_cast<short>((fg * 8 + bg) ^ 56);
}

constexpr int kMinRows = console::ScreenReader::kRows;
constexpr int kMinColumns = console::ScreenReader::kColumns;

// DECSCUSR shapes: 2 steady block, 4 steady underline.
constexpr int kBlockShape = 2;
constexpr int kUnderlineShape = 4;

const char* capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// A terminfo string without its padding ("$<5>"), for writing it straight to the terminal.
std::string without_padding(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* close = std::strchr(s, '>');
      if (close) {
        s = close;
        continue;
      }
    }
    out += *s;
  }
  return out;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

SCREEN* as_screen(void* p) {
  return static_cast<SCREEN*>(p);
}

}  // namespace

TerminalHost::TerminalHost(const console::ScreenReader& reader, KeyScriptWriter* recorder)
    : reader_(reader), recorder_(recorder), changes_(reader) {}

TerminalHost::~TerminalHost() {
  stop();
}

// --- taking and giving back the terminal

// 1. Note the terminal's modes as found; without them there is no terminal.
// 2. Take the signals.
// 3. Start the terminal library in the locale's character set; it must be able to place the
//    cursor. Then the raw modes.
// 4. Colours, cursor shapes, the fatal-signal guard; draw the screen.
std::string TerminalHost::start(platform::Machine& machine) {
  if (started_) return "";
  if (::tcgetattr(STDIN_FILENO, &saved_modes_) != 0) return "standard input is not a terminal";

  take_signals();
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  const std::string term_name = term ? term : "";
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen) set_term(screen);
  if (!screen || !capability("cup")) {
    // Unknown, or unable to place the cursor: nothing to show the screen on.
    if (screen) {
      endwin();
      delscreen(screen);
    }
    give_back_signals();
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
    return "cannot show the screen on this terminal (TERM=" + term_name + ")";
  }
  screen_ = screen;
  set_terminal_modes();
  set_up_colours();
  set_shape_ = capability("Ss");
  reset_shape_ = capability("Se");
  guard_ = std::make_unique<FatalSignalGuard>(STDIN_FILENO, saved_modes_, reset_bytes(),
                                              changes_.cells(), utf8_);
  machine_ = &machine;
  started_ = true;
  too_small_ = LINES < kMinRows || COLS < kMinColumns;
  full_redraw_ = true;
  if (too_small_) draw_notice();
  paint();
  return "";
}

// SIGINT, SIGTERM, SIGHUP and SIGWINCH come through the signalfd, blocked for delivery; the
// handlers that the terminal library may install for them are noted to be put back.
void TerminalHost::take_signals() {
  sigset_t taken;
  sigemptyset(&taken);
  for (int i = 0; i < kTakenThroughFd; ++i) sigaddset(&taken, kTakenSignals[i]);
  ::sigprocmask(SIG_BLOCK, &taken, &old_mask_);
  signal_fd_ = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  // Without the descriptor the signals would never be seen: leave them to their handlers.
  if (signal_fd_ < 0) ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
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
  for (std::size_t i = 0; i < std::size(kTakenSignals); ++i)
    ::sigaction(kTakenSignals[i], &old_actions_[i], nullptr);
  ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

// Raw input (no signal keys, no flow control, no line editing, no CR to LF), keypad keys as
// key codes, reads that never wait, and a short escape delay.
void TerminalHost::set_terminal_modes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  for (const KeySequence& k : alternate_key_sequences())
    if (key_defined(k.bytes) == 0) define_key(k.bytes, k.key);
  termios modes;
  if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR);
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | IEXTEN | ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
}

void TerminalHost::set_up_colours() {
  colour_ = false;
  if (!has_colors() || start_color() != OK || COLORS < 8 || COLOR_PAIRS < 64) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int fg = 0; fg < 8; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      if (pair_number(fg, bg) != 0)
        init_pair(pair_number(fg, bg), kCursesColour[fg], kCursesColour[bg]);
  colour_ = true;
}

// What takes the terminal out of the editor's modes when there is no time for the library:
// plain attributes and colours, the normal cursor, the keypad and the screen as found.
std::string TerminalHost::reset_bytes() const {
  std::string bytes;
  for (const char* name : {"sgr0", "op", "cnorm", "Se", "rmkx", "rmcup"})
    if (const char* s = capability(name)) bytes += without_padding(s);
  return bytes;
}

// 1. Bring the cells up to date, for the text printed at the end.
// 2. Put the cursor shape back and end the library; then the modes exactly as found.
// 3. The signals as found.
// 4. Print the final screen's text.
void TerminalHost::stop() {
  if (!started_) return;
  started_ = false;
  changes_.update(machine_->video());
  if (reset_shape_) putp(reset_shape_);
  std::fflush(stdout);  // putp writes through stdio, which the library does not flush
  endwin();
  delscreen(as_screen(screen_));
  screen_ = nullptr;
  guard_.reset();
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
  if (recorder_) recorder_->flush();

  give_back_signals();

  char text[kFinalScreenCapacity];
  const std::size_t size = format_final_screen(changes_.cells(), utf8_, text, sizeof text);
  write_all(STDOUT_FILENO, text, size);
}

// --- keys and signals

bool TerminalHost::wait_for_input(platform::Machine& machine) {
  for (;;) {
    take_input(machine, 0);
    if (stop_signal_) return false;
    if (machine.keyboard().queued() > 0 || machine.break_raised()) {
      paint_if_due();
      return true;
    }
    paint();
    if (recorder_) recorder_->flush();
    take_input(machine, -1);
    if (stop_signal_) return false;
  }
}

void TerminalHost::poll_input(platform::Machine& machine) {
  take_input(machine, 0);
  if (stop_signal_) throw_end_of_run();
  paint_if_due();
}

// Waits up to timeout_ms (-1: as long as it takes) for the terminal or a signal, then takes
// what is there. True when anything came.
bool TerminalHost::take_input(platform::Machine& machine, int timeout_ms) {
  if (!started_) return false;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
  const int ready = ::poll(fds, signal_fd_ >= 0 ? 2 : 1, timeout_ms);
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) read_signals(machine);
  if (fds[0].revents & POLLIN) read_keys(machine);
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) end_run(SIGHUP);
  return true;
}

void TerminalHost::read_keys(platform::Machine& machine) {
  bool any = false;
  for (;;) {
    wint_t ch = 0;
    const int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      resize();
      continue;
    }
    const std::optional<ScriptKey> key = kind == KEY_CODE_YES
                                             ? key_for_terminal_key(static_cast<int>(ch))
                                             : key_for_terminal_character(ch);
    if (!key) continue;
    deliver(machine, *key);
    any = true;
  }
  if (any && recorder_) recorder_->flush();
}

void TerminalHost::read_signals(platform::Machine& machine) {
  signalfd_siginfo info;
  while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
    switch (static_cast<int>(info.ssi_signo)) {
      case SIGINT:
        deliver(machine, ScriptKey::ctrl_break());
        break;
      case SIGWINCH:
        resize();
        break;
      case SIGTERM:
      case SIGHUP:
        end_run(static_cast<int>(info.ssi_signo));
        break;
      default:
        break;
    }
  }
}

void TerminalHost::deliver(platform::Machine& machine, ScriptKey key) {
  if (recorder_) recorder_->add(key);
  if (key.is_break)
    machine.raise_break();
  else
    machine.push_key(key.code);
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
  timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  if (static_cast<int>(t.tv_nsec / 10000000) == last_hundredths_) {
    // Sleep to the start of the next hundredth.
    const long rest = 10000000 - t.tv_nsec % 10000000;
    timespec pause{0, rest};
    ::nanosleep(&pause, nullptr);
    ::clock_gettime(CLOCK_REALTIME, &t);
  }
  tm local;
  ::localtime_r(&t.tv_sec, &local);
  platform::TimeOfDay time;
  time.hours = static_cast<std::uint8_t>(local.tm_hour);
  time.minutes = static_cast<std::uint8_t>(local.tm_min);
  time.seconds = static_cast<std::uint8_t>(local.tm_sec);
  time.hundredths = static_cast<std::uint8_t>(t.tv_nsec / 10000000);
  last_hundredths_ = time.hundredths;
  return time;
}

void TerminalHost::bell() {
  if (!started_) return;
  paint();
  beep();
}

// --- the screen

void TerminalHost::resize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
  too_small_ = LINES < kMinRows || COLS < kMinColumns;
  werase(stdscr);
  clearok(curscr, TRUE);
  full_redraw_ = true;
  cursor_row_ = cursor_column_ = -1;
  if (too_small_)
    draw_notice();
  else
    paint();
}

void TerminalHost::draw_notice() {
  const std::string text = "edit needs 80 by 25; this terminal is " + std::to_string(COLS) +
                           " by " + std::to_string(LINES) + ".";
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  mvwaddnstr(stdscr, 0, 0, text.c_str(), COLS);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalHost::paint_if_due() {
  if (now_ms() - last_paint_ms_ >= kPaintIntervalMs) paint();
}

// 1. Find the cells that show something new and draw them.
// 2. The cursor where the ROM last placed it, in its shape.
// 3. Send it all in one update, only when anything changed.
void TerminalHost::paint() {
  if (!started_ || too_small_) return;
  const platform::RomConsole& rom = machine_->rom();
  const std::vector<int>& changed = changes_.update(machine_->video(), full_redraw_);
  for (int index : changed) draw_cell(index);
  const int row = rom.shown_row();
  const int column = rom.shown_column();
  const int shape = static_cast<int>(rom.cursor_shape());
  const bool moved = row != cursor_row_ || column != cursor_column_ || shape != shown_shape_;
  last_paint_ms_ = now_ms();
  if (changed.empty() && !moved && !full_redraw_) return;
  if (shape != shown_shape_) show_cursor_shape(rom.cursor_shape());
  wmove(stdscr, row < kMinRows ? row : kMinRows - 1,
        column < kMinColumns ? column : kMinColumns - 1);
  wnoutrefresh(stdscr);
  doupdate();
  cursor_row_ = row;
  cursor_column_ = column;
  full_redraw_ = false;
}

void TerminalHost::draw_cell(int index) {
  const console::Cell& cell = changes_.cells()[static_cast<std::size_t>(index)];
  const int row = index / kMinColumns;
  const int column = index % kMinColumns;
  attr_t attributes = A_NORMAL;
  short pair = 0;
  if (colour_)
    pair = pair_number(cell.fg & 7, cell.bg & 7);
  else if (cell.bg != 0)
    attributes = A_REVERSE;
  const std::uint8_t code = console::is_blank_code(cell.code) ? 0x20 : cell.code;
  if (utf8_) {
    const wchar_t text[2] = {static_cast<wchar_t>(console::code_page_unicode[code]), 0};
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &glyph);
  } else {
    const auto ascii = static_cast<unsigned char>(console::code_page_ascii[code]);
    mvwaddch(stdscr, row, column, static_cast<chtype>(ascii) | attributes | COLOR_PAIR(pair));
  }
}

// A steady block or underline where the terminal can set the shape, else the library's
// "very visible" (often a block) and normal cursor.
void TerminalHost::show_cursor_shape(platform::CursorShape shape) {
  const bool block = shape == platform::CursorShape::block;
  if (set_shape_) {
    putp(tiparm(set_shape_, block ? kBlockShape : kUnderlineShape));
    std::fflush(stdout);  // now, not when the program ends
  } else {
    curs_set(block ? 2 : 1);
  }
  shown_shape_ = static_cast<int>(shape);
}

}  // namespace host
