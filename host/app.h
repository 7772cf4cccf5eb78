// The program edit as a whole: the command line, the machine with DOS, the run time, the
// console and the editor, run at the terminal or headless from a key script, the screen
// written out at the end, and the exit status.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_link.h"
#include "platform/key_codes.h"

namespace editor {
struct Editor;
}

namespace host {

inline constexpr int kExitScriptUsedUp = 124;  // a key script ran out while the program waited
inline constexpr int kExitStopped = 35;        // a stop signal or a hang-up ended the run
inline constexpr int kExitDumpFailed = 1;  // a clean run whose --screen, --png or --record failed

// What a test build may do inside a run: at_key_wait is called at every wait for a key (to
// crash on purpose, say). The program itself sets none.
struct RunHooks {
  std::function<void(const editor::Editor&)> at_key_wait;
};

// A front end in a window of its own (--window). Only the window program (edit-window) has
// one: it links the windowing library, which the terminal program does not.
class WindowFrontEnd {
 public:
  virtual ~WindowFrontEnd() = default;
  virtual platform::HostLink& link() = 0;
  // The signal that ended the run (SIGTERM, or SIGHUP also for a closed window), or 0.
  virtual int stop_signal() const = 0;
};

// What a window is opened with: recorder receives every key as it reaches the machine, keys
// are typed first (a key script), the title and the scale (0: chosen for the display).
struct WindowRequest {
  platform::KeyRecorder* recorder = nullptr;
  std::vector<platform::Key> keys;
  std::string title;
  int scale = 0;
};

// Opens the window, or says in error what stands in the way (and returns null).
using OpenWindow =
    std::function<std::unique_ptr<WindowFrontEnd>(WindowRequest request, std::string& error)>;

// Runs edit with the words after the program name; returns the exit status. Messages about
// the command line go to standard error as one line each. Without open_window, --window runs
// the window program with the same words in place of this one (window_launch.h).
int run_edit(const std::vector<std::string>& words, const RunHooks& hooks = {},
             const OpenWindow& open_window = {});

}  // namespace host
