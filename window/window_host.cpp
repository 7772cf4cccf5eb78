#include "window/window_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/posix_files.h"
#include "window/window_keys.h"

namespace window {

namespace {

constexpr int kTakenSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

SDL_Rect fitted_picture(int area_width, int area_height) {
  const int scale = std::max(1, std::min(area_width / kWindowWidth, area_height / kWindowHeight));
  const int width = kWindowWidth * scale, height = kWindowHeight * scale;
  return {(area_width - width) / 2, (area_height - height) / 2, width, height};
}

WindowHost::WindowHost(platform::KeyRecorder* recorder, std::vector<platform::Key> script)
    : recorder_(recorder), script_(std::move(script)) {}

WindowHost::~WindowHost() {
  close();
}

// 1. Block the signals and start their watcher before SDL starts any thread of its own, so
//    every thread leaves them to the signalfd.
// 2. Open the window at the scale asked for (or the largest of 2 and 1 the display has room
//    for). It is drawn through its surface, scaled here by whole pixels (see draw_rows).
std::string WindowHost::open(const std::string& title, int scale) {
  if (opened_) return "";
  if (!take_signals()) return "cannot take the signals: signalfd failed";
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's surface straight to the display (under X11 shared-memory images of the rows
  // drawn), not through a renderer: the one SDL would take is OpenGL, which without a GPU is
  // a software rasterizer of many threads drawing the whole window at every frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const std::string why = std::string("cannot open a window: ") + SDL_GetError();
    give_back_signals();
    return why;
  }
  signal_event_ = SDL_RegisterEvents(1);
  if (scale <= 0) {
    SDL_Rect usable{};
    const bool roomy = SDL_GetDisplayUsableBounds(0, &usable) == 0 &&
                       usable.w >= 2 * kWindowWidth && usable.h >= 2 * kWindowHeight;
    scale = roomy ? 2 : 1;
  }
  scale_ = std::min(scale, kMaxScale);
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kWindowWidth * scale_, kWindowHeight * scale_, SDL_WINDOW_RESIZABLE);
  if (window_) surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) {
    const std::string why = std::string("cannot open a window: ") + SDL_GetError();
    opened_ = true;
    close();
    return why;
  }
  SDL_SetWindowMinimumSize(window_, kWindowWidth, kWindowHeight);
  SDL_StartTextInput();
  if (signal_fd_ >= 0) watcher_ = std::thread([this] { watch_signals(); });
  opened_ = true;
  redraw();
  screen_.invalidate();
  return "";
}

void WindowHost::close() {
  if (!opened_) return;
  opened_ = false;
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    platform::write_all(stop_fd_, &one, sizeof one);
    watcher_.join();
  }
  if (window_) SDL_DestroyWindow(window_);  // and its surface
  surface_ = nullptr;
  window_ = nullptr;
  SDL_Quit();
  give_back_signals();
}

// --- signals

bool WindowHost::take_signals() {
  sigset_t taken;
  sigemptyset(&taken);
  for (int signal : kTakenSignals) sigaddset(&taken, signal);
  ::pthread_sigmask(SIG_BLOCK, &taken, &old_mask_);
  signal_fd_ = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  signals_taken_ = true;
  if (signal_fd_ >= 0 && stop_fd_ >= 0) return true;
  give_back_signals();
  return false;
}

void WindowHost::give_back_signals() {
  if (!signals_taken_) return;
  signals_taken_ = false;
  if (signal_fd_ >= 0) {
    signalfd_siginfo info;
    while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
    }
    ::close(signal_fd_);
    signal_fd_ = -1;
  }
  if (stop_fd_ >= 0) ::close(stop_fd_);
  stop_fd_ = -1;
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

// The watcher thread: each signal becomes an event, which wakes the wait for events.
void WindowHost::watch_signals() {
  pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    signalfd_siginfo info;
    while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
      SDL_Event event{};
      event.type = signal_event_;
      event.user.code = static_cast<Sint32>(info.ssi_signo);
      SDL_PushEvent(&event);
    }
  }
}

void WindowHost::take_signal(platform::Machine& machine, int signal) {
  if (signal == SIGINT)
    deliver(machine, platform::Key::ctrl_break());
  else
    end_run(signal);
}

void WindowHost::end_run(int signal) {
  if (!stop_signal_) stop_signal_ = signal;
}

// --- keys and events

bool WindowHost::wait_for_input(platform::Machine& machine) {
  machine_ = &machine;
  const auto has_key = [&] { return machine.keyboard().queued() > 0 || machine.break_raised(); };
  if (has_key()) take_events(machine, false);
  for (;;) {
    deliver_typed(machine);
    if (stop_signal_) return false;
    if (has_key()) {
      paint_if_due(machine);
      return true;
    }
    // Keys typed ahead, already in the window's queue, are taken before a frame is drawn for
    // the keys before them: a burst of keys is one frame (or one every kPaintIntervalMs).
    if (keys_pending()) {
      take_events(machine, false);
      continue;
    }
    paint(machine);
    if (script_next_ < script_.size()) {
      deliver(machine, script_[script_next_++]);
      continue;
    }
    if (recorder_) recorder_->flush();
    take_events(machine, true);
  }
}

void WindowHost::poll_input(platform::Machine& machine) {
  machine_ = &machine;
  take_events(machine, false);
  deliver_typed(machine);
  if (stop_signal_) throw platform::InputExhausted{};
  paint_if_due(machine);
}

// Keys typed meanwhile wait for the program to ask for them.
void WindowHost::poll_events(platform::Machine& machine) {
  machine_ = &machine;
  if (!opened_ || stop_signal_ || !pace_.due()) return;
  take_events(machine, false);
  if (stop_signal_) throw platform::InputExhausted{};
}

// Whether a key press or typed text waits in SDL's queue (looked for without taking it).
bool WindowHost::keys_pending() {
  if (!opened_) return false;
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_TEXTINPUT) > 0;
}

// What came, or (wait) the first thing to come and what came with it.
void WindowHost::take_events(platform::Machine& machine, bool wait) {
  if (!opened_) return;
  SDL_Event event;
  if (wait) {
    if (SDL_WaitEvent(&event) == 0) {
      end_run(SIGHUP);  // the window is gone
      return;
    }
    take_event(machine, event);
  }
  while (SDL_PollEvent(&event)) take_event(machine, event);
}

void WindowHost::take_event(platform::Machine& machine, const SDL_Event& event) {
  if (event.type == signal_event_) {
    take_signal(machine, event.user.code);
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      end_run(SIGHUP);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        end_run(SIGHUP);
      else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
               event.window.event == SDL_WINDOWEVENT_EXPOSED)
        redraw();
      break;
    case SDL_KEYDOWN:
      if (is_paste_press(event.key.keysym.sym, event.key.keysym.mod)) {
        paste();
      } else if (const auto key = key_for_press(event.key.keysym.sym, event.key.keysym.mod)) {
        keys_.push_back(*key);
      }
      break;
    case SDL_TEXTINPUT:
      refused_ += text_keys(event.text.text, keys_);
      break;
    default:
      break;
  }
}

// The clipboard typed as keys; its untypable characters ring the bell once.
void WindowHost::paste() {
  char* text = SDL_GetClipboardText();
  if (!text) return;
  if (paste_keys(text, keys_) > 0) ++refused_;
  SDL_free(text);
}

void WindowHost::deliver_typed(platform::Machine& machine) {
  for (const platform::Key& key : keys_) deliver(machine, key);
  if (!keys_.empty() && recorder_) recorder_->flush();
  keys_.clear();
  if (refused_ > 0) {
    refused_ = 0;
    bell();
  }
}

void WindowHost::deliver(platform::Machine& machine, platform::Key key) {
  if (recorder_) recorder_->add(key);
  if (key.is_break)
    machine.raise_break();
  else
    machine.push_key(key.code);
}

// --- the clock and the bell

std::int64_t WindowHost::now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

platform::TimeOfDay WindowHost::time_of_day() {
  if (opened_ && machine_) {
    take_events(*machine_, false);
    deliver_typed(*machine_);
    if (stop_signal_) throw platform::InputExhausted{};
    paint_if_due(*machine_);
  }
  return clock_.now();
}

// The window has no sound: the bell goes to the terminal edit was started from, if any.
void WindowHost::bell() {
  if (::isatty(STDERR_FILENO)) platform::write_all(STDERR_FILENO, "\a", 1);
}

// --- the screen

void WindowHost::paint_if_due(platform::Machine& machine) {
  if (now_ms() - last_paint_ms_ >= kPaintIntervalMs) paint(machine);
}

// The rows that changed are drawn into the window's surface and only they are sent to the
// display, in one update; nothing is sent when no row changed. Sending the whole window at
// every key was most of the window's CPU (docs/performance.md, the window front end).
void WindowHost::paint(platform::Machine& machine) {
  if (!opened_) return;
  last_paint_ms_ = now_ms();
  const std::uint32_t rows = screen_.update(machine.video(), machine.rom());
  if (rows == 0 || !surface_) return;
  SDL_Rect bands[platform::kScreenRows];
  int count = 0;
  for (int row = 0; row < platform::kScreenRows;) {
    if (!(rows >> row & 1u)) {
      ++row;
      continue;
    }
    const int first = row;
    while (row < platform::kScreenRows && (rows >> row & 1u)) ++row;
    bands[count++] = draw_rows(first, row);
  }
  SDL_UpdateWindowSurfaceRects(window_, bands, count);
}

// The window anew, after a resize or an exposure: its surface (a resized window has a new one),
// black around the picture, the picture at the largest whole scale that fits, centred.
void WindowHost::redraw() {
  if (!window_) return;
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return;
  picture_ = fitted_picture(surface_->w, surface_->h);
  scale_ = picture_.w / kWindowWidth;
  SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
  draw_rows(0, platform::kScreenRows);
  SDL_UpdateWindowSurface(window_);
}

// Character rows first to end (not included) of the frame into the surface at picture_, every
// pixel scale_ wide and 2 * scale_ high (each scan line shows twice); returns the surface's
// rectangle drawn. One scan line is scaled and converted to the surface's format, then copied
// to the lines below it that repeat it.
SDL_Rect WindowHost::draw_rows(int first, int end) {
  const int line_height = 2 * scale_;
  const SDL_Rect band{picture_.x, picture_.y + first * platform::kCellLines * line_height,
                      picture_.w, (end - first) * platform::kCellLines * line_height};
  line_.resize(static_cast<std::size_t>(picture_.w));
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return band;
  const int bytes = surface_->format->BytesPerPixel;
  auto* pixels = static_cast<std::uint8_t*>(surface_->pixels);
  for (int y = first * platform::kCellLines; y < end * platform::kCellLines; ++y) {
    const std::uint32_t* from = screen_.frame() + y * platform::kPictureWidth;
    std::uint32_t* to = line_.data();
    for (int x = 0; x < platform::kPictureWidth; ++x, to += scale_)
      std::fill_n(to, scale_, from[x]);
    std::uint8_t* top =
        pixels + static_cast<std::ptrdiff_t>(picture_.y + y * line_height) * surface_->pitch +
        picture_.x * bytes;
    SDL_ConvertPixels(picture_.w, 1, SDL_PIXELFORMAT_ARGB8888, line_.data(), picture_.w * 4,
                      surface_->format->format, top, surface_->pitch);
    for (int copy = 1; copy < line_height; ++copy)
      std::memcpy(top + copy * surface_->pitch, top, static_cast<std::size_t>(picture_.w * bytes));
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  return band;
}

}  // namespace window
