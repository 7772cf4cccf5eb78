// Host text files on arbitrary bytes, translated (the default) and byte for byte (--dos).
//
// At the drive: the input is written to a file on drive C, read through DOS as the program
// reads it, and written back unchanged through DOS in the program's 512-byte blocks; the file
// must hold the input again, byte for byte. The program must have read the input's translation
// (the input itself byte for byte), whether the drive streamed the file or took it whole.
//
// Through the program: the editor is started on the file and saves it at once (^K X, Enter for
// the default name). Translated, the file must then hold the input byte for byte, whether the
// load was refused or not. Byte for byte, a refused file is untouched and a loaded one holds
// its lines as the program writes them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/font.h"
#include "editor/editor.h"
#include "editor/line_ring.h"
#include "editor/main_loop.h"
#include "platform/dos.h"
#include "platform/host_text.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "test_host.h"

namespace {

constexpr std::size_t kMaxInput = 8192;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string load(platform::Dos& dos) {
  std::uint16_t h = 0, n = 0;
  check(dos.open("C:\\IN.TXT", platform::OpenMode::read, h) == 0);
  std::string program;
  std::uint8_t block[512];
  while (dos.read(h, block, sizeof block, n) == 0 && n > 0) program.append(block, block + n);
  check(dos.close(h) == 0);
  return program;
}

void save(platform::Dos& dos, std::string_view program) {
  std::uint16_t h = 0, n = 0;
  check(dos.create("C:\\IN.TXT", h) == 0);
  for (std::size_t at = 0; at < program.size(); at += 512) {
    const std::size_t size = std::min<std::size_t>(512, program.size() - at);
    check(dos.write(h, reinterpret_cast<const std::uint8_t*>(program.data() + at),
                    static_cast<std::uint16_t>(size), n) == 0);
    check(n == size);
  }
  check(dos.close(h) == 0);
}

// Feeds ^K X and Enter, then no more keys.
class SaveAtOnce : public platform::HostLink {
 public:
  bool wait_for_input(platform::Machine& machine) override {
    if (next_ == sizeof kKeys) return false;
    machine.push_key(kKeys[next_++]);
    return true;
  }
  void bell() override {}
  // A virtual clock: every reading one hundredth later.
  platform::TimeOfDay time_of_day() override {
    const std::uint32_t t = clock_++;
    return {static_cast<std::uint8_t>(t / 360000 % 24), static_cast<std::uint8_t>(t / 6000 % 60),
            static_cast<std::uint8_t>(t / 100 % 60), static_cast<std::uint8_t>(t % 100)};
  }

 private:
  static constexpr std::uint8_t kKeys[] = {11, 'x', 13};
  std::size_t next_ = 0;
  std::uint32_t clock_ = 0;
};

void load_and_save_in_the_program(std::string_view bytes, bool unix_text) {
  test::TempDir dir;
  dir.write("in.txt", bytes);
  SaveAtOnce host;
  platform::Machine machine(host, console::glyph_table.data());
  machine.rom().set_log_capacity(0);
  machine.set_port_log(false);
  machine.dos().set_command_tail(" IN.TXT");
  machine.dos().set_unix_text(unix_text);
  check(machine.dos().mount('C', dir.path()) && machine.dos().set_current("C:\\"));
  support::Runtime runtime(machine, support::kDefaultHeapBytes);
  console::Console console(machine, runtime);
  editor::Editor ed(console, runtime);
  try {
    check(editor::run_program(ed) == 0);
  } catch (const platform::InputExhausted&) {
    check(false);  // the keys always end the run
  }
  const bool loaded = ed.file_loaded;
  editor::free_text(ed);
  const std::optional<std::string> saved = dir.read("in.txt");
  if (unix_text || !loaded)
    check(saved == std::string(bytes));
  else
    check(saved == platform::as_lines_written(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool unix_text : {false, true}) {
    test::TestMachine test_machine;
    test::TempDir dir;
    dir.write("in.txt", bytes);
    platform::Dos& dos = test_machine.machine.dos();
    check(dos.mount('C', dir.path()));
    dos.set_unix_text(unix_text);
    const std::string program = load(dos);
    if (!unix_text) check(program == bytes);
    // Streamed or taken whole, the program reads what the whole file translates to.
    if (unix_text)
      check(program == platform::to_program_text(bytes, platform::text_form_of(bytes)));
    save(dos, program);
    check(dir.read("in.txt") == std::string(bytes));
    load_and_save_in_the_program(bytes, unix_text);
  }
  return 0;
}
