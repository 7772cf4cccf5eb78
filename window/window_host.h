// The host in a window of its own: the machine's 640 by 450 screen as its planes show it
// (window_screen.h), scaled by a whole number and kept at its proportions when the window is
// resized, and the window's keyboard as the machine's (window_keys.h).
//
// The window is drawn before the program would block for a key, and at most every
// kPaintIntervalMs while it pauses or takes typed-ahead keys (keys already in the window's queue
// count as typed ahead); only the rows that changed are read, drawn into the window's surface
// and sent to the display. While it waits the host sleeps in SDL_WaitEvent: no
// key, no work.
//
// SIGINT, SIGTERM and SIGHUP are blocked and read from a signalfd by a watcher thread, which
// hands each to the event queue. SIGINT raises Ctrl-Break; SIGTERM and SIGHUP end the run, and
// so does closing the window (as a hang-up: SIGHUP), after which the host program rescues a
// changed text (rescue.h). While the program is busy these are looked for at its DOS calls and
// keyboard polls, no more often than platform::SignalPace allows.
#pragma once

#include <SDL.h>
#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_link.h"
#include "platform/key_codes.h"
#include "platform/machine.h"
#include "platform/real_clock.h"
#include "platform/signal_pace.h"
#include "window/window_screen.h"

namespace window {

inline constexpr int kPaintIntervalMs = 20;
inline constexpr int kWindowWidth = platform::kPictureWidth;
inline constexpr int kWindowHeight = 2 * platform::kPictureLines;  // every scan line twice
inline constexpr int kMaxScale = 8;

// The whole number by which a picture of width by height fits in an area of that size (at
// least 1), and where it lies, centred.
SDL_Rect fitted_picture(int area_width, int area_height);

class WindowHost : public platform::HostLink {
 public:
  // recorder, when given, receives every key as it reaches the machine. script: keys typed
  // first, one each time the program waits, before the window's own.
  explicit WindowHost(platform::KeyRecorder* recorder, std::vector<platform::Key> script = {});
  ~WindowHost() override;  // close()
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Opens the window with title, scale times the screen's size (0: 2 where the display has
  // room, else 1). Returns "" on success, else what stands in the way (nothing is left open).
  std::string open(const std::string& title, int scale);
  // Closes the window and puts the signals back. Safe to call twice.
  void close();

  bool wait_for_input(platform::Machine& machine) override;
  void poll_input(platform::Machine& machine) override;
  void poll_events(platform::Machine& machine) override;
  void bell() override;
  // The real clock. Never gives the same hundredth twice in a row (it sleeps into the next
  // one); keys typed meanwhile are taken and the window painted.
  platform::TimeOfDay time_of_day() override;

  // The signal that ended the run (SIGTERM, or SIGHUP also for a closed window), or 0.
  int stop_signal() const { return stop_signal_; }
  // The window's scale now, and the screen as the window was last given it.
  int scale() const { return scale_; }
  const WindowScreen& screen() const { return screen_; }
  SDL_Window* sdl_window() const { return window_; }

 private:
  bool take_signals();
  void give_back_signals();
  void watch_signals();
  bool keys_pending();
  void take_events(platform::Machine& machine, bool wait);
  void take_event(platform::Machine& machine, const SDL_Event& event);
  void take_signal(platform::Machine& machine, int signal);
  void paste();
  void deliver_typed(platform::Machine& machine);
  void deliver(platform::Machine& machine, platform::Key key);
  void paint(platform::Machine& machine);
  void paint_if_due(platform::Machine& machine);
  void redraw();
  SDL_Rect draw_rows(int first, int end);
  void end_run(int signal);
  static std::int64_t now_ms();

  platform::KeyRecorder* recorder_;
  platform::Machine* machine_ = nullptr;  // the machine of the last call, for the clock
  std::vector<platform::Key> script_;
  std::size_t script_next_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;   // the window's, owned by SDL
  SDL_Rect picture_{};               // where the picture lies in it
  std::vector<std::uint32_t> line_;  // one scan line at the scale, ARGB8888
  Uint32 signal_event_ = 0;          // the event type the watcher sends
  WindowScreen screen_;
  std::vector<platform::Key> keys_;  // taken from the window, not yet delivered
  int refused_ = 0;                  // characters refused since the last bell
  bool opened_ = false;
  bool signals_taken_ = false;
  sigset_t old_mask_{};
  int signal_fd_ = -1;
  int stop_fd_ = -1;  // an eventfd that ends the watcher
  std::thread watcher_;
  int scale_ = 1;
  std::int64_t last_paint_ms_ = 0;
  platform::RealClock clock_;
  int stop_signal_ = 0;
  platform::SignalPace pace_;
};

}  // namespace window
