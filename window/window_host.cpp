#include "window/window_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
//    for), drawn without smoothing, so every pixel of the picture is a block of whole pixels.
std::string WindowHost::open(const std::string& title, int scale) {
  if (opened_) return "";
  if (!take_signals()) return "cannot take the signals: signalfd failed";
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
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
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 platform::kPictureWidth, platform::kPictureLines);
  if (!texture_) {
    const std::string why = std::string("cannot open a window: ") + SDL_GetError();
    opened_ = true;
    close();
    return why;
  }
  SDL_SetWindowMinimumSize(window_, kWindowWidth, kWindowHeight);
  SDL_StartTextInput();
  if (signal_fd_ >= 0) watcher_ = std::thread([this] { watch_signals(); });
  opened_ = true;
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
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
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
        present();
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
  timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  if (static_cast<int>(t.tv_nsec / 10000000) == last_hundredths_) {
    // Sleep to the start of the next hundredth.
    timespec pause{0, 10000000 - t.tv_nsec % 10000000};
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

// The window has no sound: the bell goes to the terminal edit was started from, if any.
void WindowHost::bell() {
  if (::isatty(STDERR_FILENO)) platform::write_all(STDERR_FILENO, "\a", 1);
}

// --- the screen

void WindowHost::paint_if_due(platform::Machine& machine) {
  if (now_ms() - last_paint_ms_ >= kPaintIntervalMs) paint(machine);
}

// The rows that changed go to the texture; the window is drawn again only when any did.
void WindowHost::paint(platform::Machine& machine) {
  if (!opened_) return;
  last_paint_ms_ = now_ms();
  const std::uint32_t rows = screen_.update(machine.video(), machine.rom());
  if (rows == 0) return;
  int first = 0, last = platform::kScreenRows - 1;
  while (!(rows >> first & 1u)) ++first;
  while (!(rows >> last & 1u)) --last;
  const SDL_Rect band{0, first * platform::kCellLines, platform::kPictureWidth,
                      (last - first + 1) * platform::kCellLines};
  SDL_UpdateTexture(texture_, &band, screen_.frame() + band.y * platform::kPictureWidth,
                    platform::kPictureWidth * 4);
  present();
}

// The picture at the largest whole scale that fits, centred on black.
void WindowHost::present() {
  if (!renderer_) return;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const SDL_Rect to = fitted_picture(width, height);
  scale_ = to.w / kWindowWidth;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &to);
  SDL_RenderPresent(renderer_);
}

}  // namespace window
