// Console start-up and shutdown, the halt report, and the console's small utilities.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console_streams.h"
#include "console/keyboard.h"
#include "console/machine_view.h"
#include "console/terminal.h"
#include "platform/dos.h"
#include "support/bounded_string.h"
#include "support/runtime.h"

namespace console {

class Lifecycle {
 public:
  Lifecycle(MachineView& view, Terminal& terminal, Keyboard& keyboard, ConsoleDriver& driver,
            support::Runtime& runtime)
      : view_(view), terminal_(terminal), keyboard_(keyboard), driver_(driver), runtime_(runtime) {}

  std::uint8_t saved_break_state = 0;
  platform::InterruptHandler saved_break_vector;
  support::Runtime::ExitHandler saved_exit_handler;
  bool port_da_adjusted = false;
  bool monitor_counters_adjusted = false;

  // Binds and opens the standard streams, sets the terminal modes, installs the Ctrl-Break
  // handler, the heap-error answer and console_shutdown as the exit handler, in that order.
  void console_startup();
  // The exit handler: halt report, terminal mode, Ctrl-Break vector and state, full window.
  void console_shutdown();
  void show_halt_report();
  // Writes text centred in the window on the window-relative row.
  void write_centered(std::string_view text, std::uint8_t row);
  // INT 23h: "User-break, program aborted." and halt with exit code 35. Never returns.
  [[noreturn]] void user_break_handler();
  static int heap_error_handler(std::uint16_t size) {
    (void)size;
    return 1;
  }
  void adjust_port_da(std::uint16_t on);
  void adjust_monitor_counters(std::uint16_t on);
  // Waits for ms div 10 changes of the DOS clock's hundredths (at least one).
  void pause_ms(std::uint16_t ms);

 private:
  // The INT 23h entry: context is the Lifecycle.
  static void break_entry(void* context);
  // Window, colours, cleared box with frame and title; then the window inside the frame.
  void open_box(std::uint8_t background, std::string_view title);
  // Adds amount to counter B, sets flag B, adds it to counter A, sets flag A.
  void adjust_counters_by(std::uint16_t amount);

  MachineView& view_;
  Terminal& terminal_;
  Keyboard& keyboard_;
  ConsoleDriver& driver_;
  support::Runtime& runtime_;
};

// a..z become A..Z; every other byte stays.
template <std::size_t N>
void upcase_in_place(support::BoundedString<N>& s) {
  for (std::size_t i = 0; i < s.length(); ++i)
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 32);
}

}  // namespace console
