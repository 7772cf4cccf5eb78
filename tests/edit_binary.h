// What the tests that run the built `edit` binary share: its path and whole-file reading and
// writing on the host.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace test {

#ifdef EDIT_BINARY
inline constexpr const char* kEditBinary = EDIT_BINARY;
#else
inline constexpr const char* kEditBinary = nullptr;  // the binary was not built
#endif

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace test
