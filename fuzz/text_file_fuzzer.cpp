// The text file reader on arbitrary bytes: the input is written to a file on drive C and read
// back line by line into 255-character strings, as loading does. Every line must match what a
// plain reference reader makes of the same bytes: lines end at 13 (a 10 right after it belongs
// to the line end), the data end at the first 26, a line end just before the end of the data
// starts no further line, and a line longer than 255 keeps its first 255 characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/runtime.h"
#include "support/text_file.h"
#include "support/text_stream.h"
#include "test_host.h"

namespace {

constexpr std::size_t kMaxInput = 8192;
constexpr std::size_t kKept = 255;

// The plain-text format, read the simple way.
std::vector<std::string> reference_lines(std::string_view bytes) {
  std::size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i++];
    if (c != '\r') {
      line += c;
      continue;
    }
    if (i < bytes.size() && bytes[i] == '\n') ++i;
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& l : lines)
    if (l.size() > kKept) l.resize(kKept);
  return lines;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  test::TestMachine test_machine;
  test::TempDir dir;
  dir.write("in.txt", bytes);
  platform::Machine& machine = test_machine.machine;
  check(machine.dos().mount('C', dir.path()) && machine.dos().set_current("C:\\"));
  support::Runtime runtime(machine);

  support::TextFile file(runtime);
  file.assign("C:\\IN.TXT");
  file.reset();
  check(runtime.io_result() == 0);
  std::vector<std::string> got;
  while (!file.eof() && got.size() <= size) {
    support::String255 line;
    support::readln(file.stream(), line);
    check(runtime.io_result() == 0);
    check(line.view().find('\r') == std::string_view::npos);
    check(line.view().find('\x1a') == std::string_view::npos);
    got.push_back(line.str());
  }
  check(runtime.io_result() == 0);
  file.close();
  check(runtime.io_result() == 0);
  check(got == reference_lines(bytes));
  return 0;
}
