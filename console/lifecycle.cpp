#include "console/lifecycle.h"

#include "console/halt_messages.h"
#include "platform/monitor_data.h"
#include "support/text_stream.h"

namespace console {

namespace {

constexpr std::uint8_t kBreakVector = 0x23;
constexpr std::uint8_t kVideoControlStartValue = 0x78;
constexpr std::string_view kResetModeQ = "\x1By?";
constexpr std::uint16_t kUserBreakExitCode = 35;

// The halt report's box: screen columns 10 to 70, rows 10 to 15; text inside the frame.
constexpr std::uint8_t kBoxColumn1 = 10, kBoxRow1 = 10, kBoxColumn2 = 70, kBoxRow2 = 15;
constexpr std::uint8_t kBoxWidth = kBoxColumn2 - kBoxColumn1 + 1;
constexpr std::uint8_t kBoxHeight = kBoxRow2 - kBoxRow1 + 1;
constexpr std::uint8_t kWhite = 7, kBlue = 1, kRed = 2;

constexpr std::uint8_t kPortDaAmount = 125;
constexpr std::uint16_t kCounterAmount = 2000;
constexpr std::uint8_t kCounterFlag = 0xFF;

}  // namespace

// --- start-up and shutdown

void Lifecycle::console_startup() {
  platform::Dos& dos = view_.dos();
  // 1, 2. The standard streams go through the console driver.
  driver_.bind_console_stream(runtime_.console_input());
  support::open_for_reading(runtime_.console_input());
  driver_.bind_console_stream(runtime_.console_output());
  support::open_for_writing(runtime_.console_output());
  // 3. The Ctrl-Break checking state, kept unchanged for the end.
  saved_break_state = dos.get_break_state();
  // 4. Video control port.
  view_.port_out(kVideoControlPort, kVideoControlStartValue);
  // 5. Terminal modes.
  terminal_.reverse_video_off();
  terminal_.enable_line_25();
  terminal_.rom_put_string(kResetModeQ);
  // 6. INT 23h.
  saved_break_vector = dos.get_vector(kBreakVector);
  dos.set_vector(kBreakVector, platform::InterruptHandler{&Lifecycle::break_entry, this});
  // 7. Failed allocations yield nothing.
  runtime_.heap().heap_error_hook = &Lifecycle::heap_error_handler;
  // 8. The console's exit handler, first in the chain.
  saved_exit_handler = runtime_.exit_handler;
  runtime_.exit_handler = [this] { console_shutdown(); };
}

void Lifecycle::console_shutdown() {
  platform::Dos& dos = view_.dos();
  // 1. The run time goes on to the handler installed before ours.
  runtime_.exit_handler = saved_exit_handler;
  // 2 .. 7.
  show_halt_report();
  terminal_.set_mode_q(true);
  adjust_port_da(0);
  adjust_monitor_counters(0);
  dos.set_vector(kBreakVector, saved_break_vector);
  dos.set_break_state(saved_break_state);
  terminal_.set_window(1, 1, 80, 25);
}

void Lifecycle::break_entry(void* context) {
  static_cast<Lifecycle*>(context)->user_break_handler();
}

void Lifecycle::user_break_handler() {
  // Interrupts are always enabled here: nothing to do for step 1.
  support::writeln(runtime_.console_output(), "User-break, program aborted.");
  runtime_.halt_program(kUserBreakExitCode);
}

// --- the halt report

void Lifecycle::open_box(std::uint8_t background, std::string_view title) {
  terminal_.set_window(kBoxColumn1, kBoxRow1, kBoxColumn2, kBoxRow2);
  terminal_.set_foreground(kWhite);
  terminal_.set_background(background);
  terminal_.clear_window();
  terminal_.draw_box(1, 1, kBoxWidth, kBoxHeight);
  write_centered(title, 1);
  terminal_.set_window(kBoxColumn1 + 1, kBoxRow1 + 1, kBoxColumn2 - 1, kBoxRow2 - 1);
}

void Lifecycle::show_halt_report() {
  support::TextStream& out = runtime_.console_output();
  const auto code = static_cast<std::int16_t>(runtime_.exit_code);
  // 1.
  if (code == 0) return;
  // 2. A plain halt: the code, no wait.
  if (runtime_.error_address.null) {
    open_box(kBlue, " Program Halted ");
    support::writeln(out, "Exit Code = ", support::Int{code});
    return;
  }
  // 3. A run-time error. Clearing the address keeps the run time from printing its own line.
  const support::BoundedString<4> segment = Terminal::hex_word(runtime_.error_address.segment);
  const support::BoundedString<4> offset = Terminal::hex_word(runtime_.error_address.offset);
  runtime_.error_address = support::ErrorAddress{};
  open_box(kRed, " ERROR ");
  support::writeln(out, error_category(code), support::Int{code}, " at ", segment, ":", offset);
  std::string_view message = halt_message(runtime_.exit_code);
  if (!message.empty()) support::writeln(out, message);
  support::write(out, "Press a key...");
  (void)keyboard_.read_key();
}

void Lifecycle::write_centered(std::string_view text, std::uint8_t row) {
  // 1. At most 255 bytes, cut to the window's width.
  support::String255 line(text);
  const std::uint8_t w = terminal_.window_width();
  line.truncate(w);
  // 2. An even surplus puts the text one column left of exact centre.
  const auto d = static_cast<std::uint8_t>(w - line.length());
  std::uint8_t column = d / 2;
  if (column == 0 || d % 2 == 1) ++column;
  // 3, 4.
  terminal_.move_cursor(column, row);
  support::write(runtime_.console_output(), line);
}

// --- port and monitor adjustments

void Lifecycle::adjust_port_da(std::uint16_t on) {
  if (on == 1 && !port_da_adjusted) {
    view_.port_out(kPortDA, static_cast<std::uint8_t>(view_.port_in(kPortDA) + kPortDaAmount));
    port_da_adjusted = true;
  } else if (on == 0 && port_da_adjusted) {
    view_.port_out(kPortDA, static_cast<std::uint8_t>(view_.port_in(kPortDA) - kPortDaAmount));
    port_da_adjusted = false;
  }
}

void Lifecycle::adjust_counters_by(std::uint16_t amount) {
  namespace md = platform::monitor;
  view_.set_monitor_word(md::kCounterB,
                         static_cast<std::uint16_t>(view_.monitor_word(md::kCounterB) + amount));
  view_.set_monitor_byte(md::kFlagB, kCounterFlag);
  view_.set_monitor_word(md::kCounterA,
                         static_cast<std::uint16_t>(view_.monitor_word(md::kCounterA) + amount));
  view_.set_monitor_byte(md::kFlagA, kCounterFlag);
}

void Lifecycle::adjust_monitor_counters(std::uint16_t on) {
  if (on == 1 && !monitor_counters_adjusted) {
    adjust_counters_by(kCounterAmount);
    monitor_counters_adjusted = true;
  } else if (on == 0 && monitor_counters_adjusted) {
    adjust_counters_by(static_cast<std::uint16_t>(-kCounterAmount));
    monitor_counters_adjusted = false;
  }
}

// --- pause

void Lifecycle::pause_ms(std::uint16_t ms) {
  const std::uint16_t count = ms / 10;
  std::uint8_t last = 10;
  std::uint16_t n = 0;
  do {
    std::uint8_t now;
    do now = view_.dos().get_time().hundredths;
    while (now == last);
    last = now;
    ++n;
  } while (n < count);
}

}  // namespace console
