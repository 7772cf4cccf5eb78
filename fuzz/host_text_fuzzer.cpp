// Host text files on arbitrary bytes, with and without --unix: the input is written to a file on
// drive C, read through DOS as the program reads it, and written back unchanged through DOS in
// the program's 512-byte blocks; the file must hold the input again, byte for byte. Without
// --unix the program must also have read the input itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/host_text.h"
#include "platform/machine.h"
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
    save(dos, program);
    check(dir.read("in.txt") == std::string(bytes));
  }
  return 0;
}
