// What a program at a test's pseudo-terminal sends, read as it comes from the master side.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace test {

class PtyOutput {
 public:
  // Reads what is sent until the output from offset on holds wanted, or the terminal closes;
  // a generous bound (ten seconds without a byte) only for a program that hangs.
  bool read_until(int master, std::string_view wanted, std::size_t offset = 0) {
    for (int idle = 0; idle < 200;) {
      if (text_.find(wanted, offset) != std::string::npos) return true;
      pollfd fd{master, POLLIN, 0};
      if (::poll(&fd, 1, 50) == 0) {
        ++idle;
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return text_.find(wanted, offset) != std::string::npos;
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace test
