// Whole editing sessions of the program, with the terminal host's screen path (the changed
// cells, then the frame) painted after each batch of keys, as when keys are typed faster than
// the screen is drawn. The emulated terminal must show the program's screen after every batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "console/screen_reader.h"
#include "edit_binary.h"
#include "editor/editor.h"
#include "editor/line_ring.h"
#include "editor/main_loop.h"
#include "host/key_script.h"
#include "host/random_session.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "terminal/screen_changes.h"
#include "terminal/terminal_emulator.h"
#include "terminal/terminal_output.h"
#include "test_host.h"

namespace terminal {
namespace {

namespace fs = std::filesystem;
using namespace emulated;

// Hands the program the keys in batches; before each batch, once the program has used up the
// last, brings the terminal up to date and checks what it shows. told: the frame is told what
// changed (rows, the band that moved, columns), as the terminal host tells it; else the back
// end compares and searches.
class BatchHost : public platform::HostLink {
 public:
  BatchHost(std::vector<std::vector<std::uint8_t>> batches, bool told)
      : batches_(std::move(batches)), told_(told) {}

  bool wait_for_input(platform::Machine& machine) override {
    if (machine.keyboard().queued() > 0) return true;
    paint(machine);
    if (next_ == batches_.size() || ::testing::Test::HasFailure()) return false;
    for (std::uint8_t code : batches_[next_]) machine.push_key(code);
    ++next_;
    return true;
  }
  void bell() override {}
  platform::TimeOfDay time_of_day() override { return {0, 0, 0, 0}; }

  void paint(platform::Machine& machine) {
    const std::uint32_t rows = changes_.refresh(machine.video());
    Cursor cursor;
    cursor.row = machine.rom().shown_row();
    cursor.column = machine.rom().shown_column();
    cursor.shape = machine.rom().cursor_shape();
    out_.clear();
    if (told_ && changes_.delta_known())
      output_.frame(changes_.cells(), cursor, out_, changes_.delta());
    else
      output_.frame(changes_.cells(), cursor, out_, rows);
    terminal_.feed(out_);
    // The program's own screen, every cell decoded afresh.
    Cells screen{};
    const console::VideoPlanes planes = machine.video().planes();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        screen[static_cast<std::size_t>(r * kColumns + c)] = reader_.decode_cell(planes, r, c);
    ASSERT_EQ(changes_.cells(), screen) << "the changed cells, after batch " << next_;
    expect_shows(terminal_, screen, cursor, "after batch " + std::to_string(next_));
    if (::testing::Test::HasFailure()) {
      std::string rows;
      for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
          const char32_t ch = terminal_.at(r, c).ch;
          rows += ch < 128 ? static_cast<char>(ch) : '?';
        }
        rows += "|\n";
      }
      ADD_FAILURE() << "the terminal shows\n" << rows;
    }
  }

 private:
  std::vector<std::vector<std::uint8_t>> batches_;
  std::size_t next_ = 0;
  bool told_;
  console::ScreenReader reader_;
  ScreenChanges changes_{reader_};
  TerminalOutput output_{xterm_caps(), true};
  Emulator terminal_{{}};
  std::string out_;
};

// Runs the program on a file of text with the keys in batches.
void run_session(const std::string& name, const std::string& text,
                 std::vector<std::vector<std::uint8_t>> batches, bool told) {
  SCOPED_TRACE(told ? "told what changed" : "searching");
  test::TempDir dir;
  dir.write(name, text);
  BatchHost host(std::move(batches), told);
  platform::Machine machine(host, console::glyph_table.data());
  machine.rom().set_log_capacity(0);
  machine.set_port_log(false);
  machine.dos().mount('C', dir.path());
  machine.dos().set_current("C:\\");
  machine.dos().set_command_tail(" " + name);
  support::Runtime runtime(machine);
  console::Console console(machine, runtime);
  editor::Editor ed(console, runtime);
  try {
    editor::run_program(ed);
  } catch (const platform::InputExhausted&) {
  }
  editor::free_text(ed);  // the program never frees its lines; the leak checker wants them back
}

std::vector<std::vector<std::uint8_t>> batches_of(const std::vector<platform::Key>& keys,
                                                  const std::vector<int>& sizes) {
  std::vector<std::vector<std::uint8_t>> batches;
  std::size_t i = 0;
  for (int size : sizes) {
    batches.emplace_back();
    for (int k = 0; k < size && i < keys.size(); ++k) batches.back().push_back(keys[i++].code);
  }
  return batches;
}

// The keys after which rows once showed wrong at a terminal, typed 20 at a time.
TEST(TerminalSession, KeysTypedInBatchesOfTwenty) {
  const fs::path here = fs::path(EDIT_TEST_CASES).parent_path() / "terminal" / "sessions";
  const host::KeyScript script = host::parse_key_script(test::read_file(here / "keys.txt"));
  ASSERT_FALSE(script.error);
  for (bool told : {true, false})
    run_session("T.TXT", test::read_file(here / "t.txt"),
                batches_of(script.keys, std::vector<int>(8, 20)), told);
}

TEST(TerminalSession, RandomSessionsInBatches) {
  constexpr int kKeys = 3000;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const std::vector<test::SessionKey> keys = test::session_keys(seed, kKeys);
    const host::KeyScript script = host::parse_key_script(test::notation_of(keys, 0, keys.size()));
    ASSERT_FALSE(script.error);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (bool told : {true, false}) {
      run_session("T.TXT", test::session_file(),
                  batches_of(script.keys, test::session_batches(seed, kKeys)), told);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace terminal
