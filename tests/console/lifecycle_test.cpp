// Console start-up and shutdown, the halt report read back from the screen, Ctrl-Break, and the
// console's small utilities on the virtual clock.
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "platform/monitor_data.h"
#include "support/text_stream.h"

namespace {

using test::Bytes;

// DOS raises interrupt 0x23 when Ctrl-Break is detected, so this is the vector the console takes
// over and has to give back.
constexpr std::uint8_t kBreakVector = 0x23;
// Code page bytes for the double-line frame corners. They are strings so that the expected rows
// can be built by concatenation, and row_codes returns the same one-byte codes.
const std::string kTopLeft = "\xC9", kTopRight = "\xBB", kBottomRight = "\xBC";

std::string as_string(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
std::string horizontal(std::size_t n) {
  return std::string(n, '\xCD');
}

// Does nothing when called. The tests install it with a context pointer just to recognise the same
// handler again after it has been saved and restored.
void prior_break_handler(void*) {}

// One program run on a fresh stack: the run time starts, the console starts, then the body.
struct Program : test::ConsoleStack {
  // Start-up and body both run inside runtime.run, so a halt, a run-time error or an exception in
  // the body comes back here as the exit code. The ROM key route is chosen after start-up and
  // before the body, so a body can still change it.
  int run(const std::function<void()>& body) {
    return runtime.run([&] {
      console.lifecycle.console_startup();
      console.keyboard.keys_via_dos = false;
      body();
    });
  }
  // The inside of the halt report's box (screen columns 11 to 69) on a screen row.
  std::string box_line(int row) const {
    // Screen columns are 1-based and the string is 0-based: column 11 is index 10, and 59 codes
    // reach column 69. The frame in columns 10 and 70 stays out. Trailing spaces and zero codes
    // are dropped, so an empty row compares equal to "".
    std::string text = row_codes(row).substr(10, 59);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
  }
  // Counts over the whole ROM log since it was last cleared, so a bell rung by the body would
  // count as well.
  int bells() const {
    std::string log = as_string(rom_log());
    return static_cast<int>(std::count(log.begin(), log.end(), '\a'));
  }
};

// --- start-up and shutdown

TEST(ConsoleStartup, RunsItsStepsAndInstallsItsHandlers) {
  Program p;
  platform::Dos& dos = p.machine.dos();
  // The context is part of the comparison, so the later equality checks cover the handler's
  // argument as well as its function.
  const platform::InterruptHandler prior{&prior_break_handler, &p};
  dos.set_vector(kBreakVector, prior);
  dos.set_break_state(1);
  // The port mark and the cleared log set the starting point here; otherwise traffic from building
  // the stack would mix with what start-up sends.
  std::size_t port_mark = p.port_mark();
  p.clear_rom_log();

  console::Lifecycle& life = p.console.lifecycle;
  life.console_startup();

  EXPECT_EQ(as_string(p.rom_log()), "\x1Bq\x1Bx1\x1By?");
  std::vector<platform::PortWrite> ports = p.ports_since(port_mark);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].port, 0xD8);
  EXPECT_EQ(ports[0].value, 0x78);
  EXPECT_TRUE(p.terminal().line_25_enabled);
  // Ctrl-Break: the state is kept and left alone, the vector taken over.
  EXPECT_EQ(life.saved_break_state, 1);
  EXPECT_EQ(dos.get_break_state(), 1);
  EXPECT_EQ(life.saved_break_vector, prior);
  // The context must be this Lifecycle, since a plain function pointer could not otherwise reach
  // the saved state.
  EXPECT_EQ(dos.get_vector(kBreakVector).context, &life);
  EXPECT_NE(dos.get_vector(kBreakVector).fn, nullptr);
  // Streams on the console driver, failed allocations yield nothing, the exit handler hooked.
  EXPECT_EQ(p.console.input().mode, support::StreamMode::input);
  EXPECT_EQ(p.console.output().mode, support::StreamMode::output);
  EXPECT_EQ(p.console.output().buffer_capacity, 128);
  EXPECT_EQ(p.console.output().buffer, p.console.output().own_buffer.data());
  // The hook is called directly with an arbitrary size. The answer 1 asks for an empty result
  // instead of a run-time error; the next test shows the effect through the heap itself.
  EXPECT_EQ(p.runtime.heap().heap_error_hook(100), 1);
  EXPECT_TRUE(static_cast<bool>(p.runtime.exit_handler));
}

TEST(ConsoleStartup, FailedAllocationYieldsNothing) {
  Program p;
  p.console.lifecycle.console_startup();
  support::Heap& heap = p.runtime.heap();
  while (heap.free_bytes() >= 141) ASSERT_TRUE(heap.reserve(141));
  // The loop has left fewer than 141 bytes, so this request cannot be met and must come back empty
  // instead of ending the program.
  EXPECT_FALSE(heap.reserve(141));
}

TEST(ConsoleShutdown, RestoresInOrderThenGoesOnToThePriorHandler) {
  Program p;
  platform::Dos& dos = p.machine.dos();
  const platform::InterruptHandler prior{&prior_break_handler, &p};
  dos.set_vector(kBreakVector, prior);
  dos.set_break_state(1);
  std::string shutdown_bytes;
  bool prior_ran = false;
  // Set before the run because start-up, which happens inside it, hooks its own handler over this
  // one and keeps this one to call afterwards.
  p.runtime.exit_handler = [&] {
    // Runs after console_shutdown: everything is back already.
    prior_ran = true;
    // The log is copied at this moment, so the comparison below covers just what was sent between
    // the end of the body and this handler.
    shutdown_bytes = as_string(p.rom_log());
    EXPECT_EQ(dos.get_vector(kBreakVector), prior);
    EXPECT_EQ(dos.get_break_state(), 1);
    EXPECT_TRUE(p.terminal().window_is_full);
  };
  std::size_t port_mark = 0;
  int code = p.run([&] {
    // Break state and window are moved away from the values expected at the end, so the checks in
    // the handler fail if shutdown does not put them back.
    dos.set_break_state(0);
    p.terminal().set_window(5, 5, 20, 10);
    port_mark = p.port_mark();
    p.clear_rom_log();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(prior_ran);
  // Exit code 0: no report; mode '?' set, then the full-screen window with the cursor home.
  EXPECT_EQ(shutdown_bytes, "\x1Bx?\x1BY  ");
  EXPECT_TRUE(p.ports_since(port_mark).empty());  // port 0xDA was never adjusted
  // Shutdown leaves this port as start-up set it; there is no write to restore it.
  EXPECT_EQ(p.port_d8(), 0x78);
  EXPECT_FALSE(static_cast<bool>(p.runtime.exit_handler));
}

// --- the halt report

TEST(HaltReport, PlainHaltShowsTheExitCodeInABlueBoxWithoutWaiting) {
  Program p;
  p.machine.push_key('k');
  EXPECT_EQ(p.run([&] { p.runtime.halt_program(35); }), 35);
  EXPECT_EQ(p.machine.keyboard().queued(), 1u);  // no key was awaited
  // " Program Halted " centred on the top frame row: 45 columns to share, odd, so column 23.
  EXPECT_EQ(p.row_codes(10).substr(9, 61),
            kTopLeft + horizontal(21) + " Program Halted " + horizontal(22) + kTopRight);
  EXPECT_EQ(p.box_line(11), "Exit Code = 35");
  // Index 69 is column 70, so the box spans rows 10 to 15 and columns 10 to 70. The checks on rows
  // 9 and 16 below make sure nothing spills over it.
  EXPECT_EQ(p.row_codes(15)[69], kBottomRight[0]);
  for (int column : {10, 11, 40, 70}) {
    EXPECT_EQ(p.cell(12, column).bg, 1) << column;
    EXPECT_EQ(p.cell(12, column).fg, 7) << column;
  }
  EXPECT_EQ(p.row_text(9), "");
  EXPECT_EQ(p.row_text(16), "");
  // The colours chosen last stay; the window is the whole screen again.
  EXPECT_EQ(p.terminal().get_foreground(), 7);
  EXPECT_EQ(p.terminal().get_background(), 1);
  EXPECT_TRUE(p.terminal().window_is_full);
}

struct ErrorCase {
  std::uint16_t code;
  std::string first_line;  // after the bell, if any
  std::string message;     // "" when the code has none
  int bells;
};

TEST(HaltReport, RunTimeErrorShowsCategoryCodeAddressMessageAndWaitsForOneKey) {
  // 256 and 0xFFFF lie above the categories: they get no category name and no bell. 0xFFFF prints
  // as -1 because the code is shown as a signed 16-bit number.
  const ErrorCase cases[] = {
      {101, "I/O Error 101 at 0000:1A2B", "Disk write error", 1},
      {1, "DOS Error 1 at 0000:1A2B", "", 1},
      {2, "DOS Error 2 at 0000:1A2B", "File not found", 1},
      {99, "DOS Error 99 at 0000:1A2B", "", 1},
      {150, "Critical Error 150 at 0000:1A2B", "Disk is write-protected", 1},
      {209, "Fatal Error 209 at 0000:1A2B", "Overlay file read error", 1},
      {255, "Fatal Error 255 at 0000:1A2B", "", 1},
      {256, "256 at 0000:1A2B", "", 0},
      {0xFFFF, "-1 at 0000:1A2B", "", 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    auto p = std::make_unique<Program>();
    // Two keys are queued so that waiting for none, one or two leaves a different count.
    p->machine.push_key('k');
    p->machine.push_key('j');
    int code = p->run([&] { p->runtime.run_error(c.code, {0x0000, 0x1A2B, false}); });
    // The exit code keeps the low byte: 256 ends as 0 and 0xFFFF as 255. A report still appears
    // for 256, so the choice to report goes by the full code.
    EXPECT_EQ(code, c.code & 0xFF);
    EXPECT_EQ(p->machine.keyboard().queued(), 1u);  // exactly one key awaited
    // The title has 7 characters, leaving 54 of 61 columns, so it starts in column 27: the corner,
    // 25 bars, then the text.
    EXPECT_EQ(p->row_codes(10).substr(9, 61),
              kTopLeft + horizontal(25) + " ERROR " + horizontal(27) + kTopRight);
    EXPECT_EQ(p->box_line(11), c.first_line);
    // The prompt follows directly on the last line written: row 13 after a message, row 12 without
    // one.
    int row = 12;
    if (!c.message.empty()) {
      EXPECT_EQ(p->box_line(row), c.message);
      ++row;
    }
    EXPECT_EQ(p->box_line(row), "Press a key...");
    EXPECT_EQ(p->cell(12, 40).bg, 2);
    EXPECT_EQ(p->bells(), c.bells);
    // The run time's own error line is suppressed.
    EXPECT_TRUE(p->runtime.error_address.null);
    EXPECT_EQ(as_string(p->rom_log()).find("Runtime error"), std::string::npos);
    EXPECT_TRUE(p->terminal().window_is_full);
  }
}

TEST(HaltReport, ExitCodeZeroShowsNothingAndStillRestoresTheWindow) {
  // Code 0 suppresses the report even when an error address is given, so both ways of ending are
  // run.
  for (bool with_address : {false, true}) {
    SCOPED_TRACE(with_address);
    Program p;
    int code = p.run([&] {
      p.terminal().set_window(5, 5, 20, 10);
      if (with_address) p.runtime.run_error(0, {0x0000, 0x1A2B, false});
    });
    EXPECT_EQ(code, 0);
    for (int row = 9; row <= 16; ++row) EXPECT_EQ(p.row_text(row), "") << row;
    EXPECT_TRUE(p.terminal().window_is_full);
    // The log was not cleared in the body and still holds the start-up bytes, so the closing
    // sequence is searched for, not compared whole. ESC Y carries row and column as 32 plus the
    // 0-based position; two spaces mean the top left corner.
    EXPECT_NE(as_string(p.rom_log()).find("\x1Bx?\x1BY  "), std::string::npos);
  }
}

TEST(HaltReport, EscapingExceptionEndsAsARunTimeError) {
  Program p;
  p.machine.push_key('k');
  // The exception leaves the body uncaught and becomes error 203. It brings no program address,
  // and the report shows FFFF:0000 in that place.
  EXPECT_EQ(p.run([] { throw std::bad_alloc(); }), 203);
  EXPECT_EQ(p.box_line(11), "Fatal Error 203 at FFFF:0000");
  EXPECT_EQ(p.box_line(12), "Heap overflow error");
  EXPECT_EQ(p.box_line(13), "Press a key...");
  EXPECT_EQ(p.machine.keyboard().queued(), 0u);
}

// --- Ctrl-Break

TEST(UserBreak, DuringADosCallOrAKeyWaitEndsWithExitCode35) {
  const std::function<void(Program&)> triggers[] = {
      [](Program& p) { p.machine.dos().get_time(); },
      [](Program& p) { p.console.keyboard.read_key(); },
  };
  for (const auto& trigger : triggers) {
    Program p;
    p.machine.push_key('k');
    // Stays false if the break abandons the body inside the trigger, which an exit code alone
    // would not prove.
    bool returned = false;
    int code = p.run([&] {
      p.machine.raise_break();
      trigger(p);
      returned = true;
    });
    EXPECT_EQ(code, 35);
    EXPECT_FALSE(returned);
    EXPECT_EQ(p.row_text(1), "User-break, program aborted.");
    EXPECT_EQ(p.box_line(11), "Exit Code = 35");
    EXPECT_EQ(p.cell(12, 40).bg, 1);
    EXPECT_EQ(p.machine.dos().get_vector(kBreakVector), platform::InterruptHandler{});
    // The key is still queued: the break ended the key wait before the key was taken, and the
    // report for code 35 asks for none.
    EXPECT_EQ(p.machine.keyboard().queued(), 1u);
  }
}

// --- write_centered

class CenteredTest : public test::ConsoleTest {
 protected:
  void SetUp() override { console.lifecycle.console_startup(); }
  // The ESC Y the call sent, as a 1-based screen column (0 when none was sent).
  int start_column(std::string_view text, std::uint8_t row) {
    clear_rom_log();
    console.lifecycle.write_centered(text, row);
    // The writer's final cursor move always follows; a position sent before the text is first.
    std::string log = as_string(rom_log());
    // If the last ESC Y is at index 0, it is the writer's final move and no position came before
    // the text. Otherwise the first move is ESC, Y, row, column, and index 3 holds the column:
    // byte 60 gives 60 - 32 + 1 = 29.
    if (log.rfind("\x1BY") == 0 || log.size() < 4) return 0;
    return static_cast<std::uint8_t>(log[3]) - 32 + 1;
  }
};

TEST_F(CenteredTest, StartsLeftOfCentreForAnEvenSurplusAndCutsToTheWidth) {
  struct Case {
    std::size_t length;
    int window_column;
  };
  // The start column is half the surplus, rounded up, and at least 1. Length 58 leaves 3 of 61
  // columns and starts in 2; length 57 leaves 4 and also starts in 2; lengths from 61 up start in
  // 1 and are cut.
  const Case cases[] = {{21, 20}, {59, 1}, {60, 1}, {61, 1}, {80, 1}, {58, 2},
                        {57, 2},  {56, 3}, {55, 3}, {54, 4}, {0, 31}, {1, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    terminal().set_window(10, 10, 70, 15);  // 61 columns
    terminal().clear_window();
    std::string text(c.length, 'w');
    EXPECT_EQ(start_column(text, 1), 9 + c.window_column);
    std::string row = row_codes(10);
    EXPECT_EQ(row.substr(9 + c.window_column - 1, std::min<std::size_t>(c.length, 61)),
              std::string(std::min<std::size_t>(c.length, 61), 'w'));
    EXPECT_NE(row[70], 'w');  // never past the window
  }
}

TEST_F(CenteredTest, FullWidthTextInASmallWindowMovesOnOrScrolls) {
  terminal().set_window(11, 11, 20, 12);  // 10 columns, 2 rows
  console.lifecycle.write_centered("0123456789", 1);
  EXPECT_EQ(row_text(11).substr(10), "0123456789");
  EXPECT_EQ(terminal().cursor_x(), 1);
  // Filling the row to its last column wraps the cursor to the next one. On the last row the same
  // wrap scrolls the window, which is why the second text ends up on row 11.
  EXPECT_EQ(terminal().cursor_y(), 2);
  console.lifecycle.write_centered("abcdefghij", 2);
  EXPECT_EQ(row_text(11).substr(10), "abcdefghij");  // scrolled up from the last row
  EXPECT_EQ(terminal().cursor_y(), 2);
}

TEST_F(CenteredTest, RowOutsideTheWindowWritesWhereTheCursorIs) {
  terminal().set_window(10, 10, 70, 15);
  terminal().move_cursor(5, 3);
  // The window has 6 rows, so 7 is outside. Cursor (5, 3) in a window starting at (10, 10) is
  // screen column 14, row 12.
  EXPECT_EQ(start_column("abc", 7), 0);
  EXPECT_EQ(row_codes(12).substr(13, 3), "abc");
}

// --- pause_ms on the virtual clock

using ConsoleUtilities = test::ConsoleTest;

// Hundredths of the day.
long hundredths(const platform::TimeOfDay& t) {
  return ((t.hours * 60L + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
}

TEST_F(ConsoleUtilities, PauseCountsChangesOfTheHundredths) {
  struct Case {
    std::uint16_t ms;
    bool next_reading_is_10;
    long readings;
  };
  // The pause takes ms / 10 readings, rounded down and at least one: 19 gives 1 and 65535 gives
  // 6553. It takes one more when its first reading shows 10 hundredths.
  const Case cases[] = {{0, false, 1},  {5, false, 1},      {19, false, 1},
                        {20, false, 2}, {1000, false, 100}, {2000, false, 200},
                        {5, true, 2},   {1000, true, 101},  {65535, false, 6553}};
  platform::Dos& dos = view().dos();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    // Each reading advances the clock one hundredth: place it before the pause.
    platform::TimeOfDay before = dos.get_time();
    while ((before.hundredths == 9) != c.next_reading_is_10) before = dos.get_time();
    console.lifecycle.pause_ms(c.ms);
    platform::TimeOfDay after = dos.get_time();
    // Adding a day of 8640000 hundredths before the modulo keeps the difference right across
    // midnight. The reading for the end time advances the clock too, hence the minus one below.
    long elapsed = (hundredths(after) - hundredths(before) + 8640000) % 8640000;
    EXPECT_EQ(elapsed - 1, c.readings);
  }
}

// --- port and monitor adjustments, upcase_in_place

TEST_F(ConsoleUtilities, AdjustmentsActOnlyOnOneAndZeroAndUndoThemselves) {
  console::Lifecycle& life = console.lifecycle;
  view().port_out(0xDA, 0xF0);
  // Undoing before any adjustment must leave the port alone, or it would be shifted by an amount
  // that was never added.
  life.adjust_port_da(0);
  EXPECT_EQ(view().port_in(0xDA), 0xF0);
  life.adjust_port_da(1);
  EXPECT_EQ(view().port_in(0xDA), 0x6D);  // plus 125, modulo 256
  life.adjust_port_da(1);
  life.adjust_port_da(2);
  EXPECT_EQ(view().port_in(0xDA), 0x6D);
  life.adjust_port_da(0);
  EXPECT_EQ(view().port_in(0xDA), 0xF0);
  EXPECT_FALSE(life.port_da_adjusted);

  namespace md = platform::monitor;
  view().set_monitor_word(md::kCounterA, 100);
  // Chosen to overflow 16 bits: 65000 + 2000 = 67000, less 65536 is 1464. The undo has to wrap
  // back the same way to reach 65000.
  view().set_monitor_word(md::kCounterB, 65000);
  life.adjust_monitor_counters(0);
  EXPECT_EQ(view().monitor_byte(md::kFlagA), 0);
  life.adjust_monitor_counters(1);
  // The repeated call must not add a second 2000, since a single undo could not take both away.
  life.adjust_monitor_counters(1);
  EXPECT_EQ(view().monitor_word(md::kCounterA), 2100);
  EXPECT_EQ(view().monitor_word(md::kCounterB), 1464);
  EXPECT_EQ(view().monitor_byte(md::kFlagA), 0xFF);
  EXPECT_EQ(view().monitor_byte(md::kFlagB), 0xFF);
  life.adjust_monitor_counters(0);
  EXPECT_EQ(view().monitor_word(md::kCounterA), 100);
  EXPECT_EQ(view().monitor_word(md::kCounterB), 65000);
  // Undoing brings the counters back but leaves this flag set.
  EXPECT_EQ(view().monitor_byte(md::kFlagB), 0xFF);
}

TEST(UpcaseInPlace, ChangesOnlyLowerCaseLetters) {
  // The backquote and the brace are the direct neighbours of 'a' and 'z', so they catch a range
  // that is off by one. The two bytes above 0x7F must pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"a:\\dir\\file.txt", "A:\\DIR\\FILE.TXT"}, {"", ""}, {"`az{\xE4\x84", "`AZ{\xE4\x84"}};
  for (const auto& [in, out] : cases) {
    support::BoundedString<64> s(in);
    console::upcase_in_place(s);
    EXPECT_EQ(s.view(), out);
  }
}

}  // namespace
