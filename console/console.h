// The whole console over one machine and run time. The program builds one, then calls
// lifecycle.console_startup() before its body.
#pragma once

#include "console/console_streams.h"
#include "console/keyboard.h"
#include "console/lifecycle.h"
#include "console/machine_view.h"
#include "console/terminal.h"
#include "console/video.h"

namespace console {

struct Console {
  Console(platform::Machine& machine, support::Runtime& runtime)
      : view(machine),
        terminal(view, video),
        video(view, terminal),
        keyboard(view),
        driver(view, terminal, video, keyboard, runtime),
        lifecycle(view, terminal, keyboard, driver, runtime),
        runtime(runtime) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  MachineView view;
  Terminal terminal;
  Video video;
  Keyboard keyboard;
  ConsoleDriver driver;
  Lifecycle lifecycle;
  support::Runtime& runtime;

  support::TextStream& output() { return runtime.console_output(); }
  support::TextStream& input() { return runtime.console_input(); }
};

}  // namespace console
