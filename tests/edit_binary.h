// What the tests that run the built `edit` binary share: its path, a copy of it that another
// user can run, and whole-file reading and writing on the host.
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

// A copy of the binary in folder, for a test that runs it as another user: the build folder
// may lie where only its owner can enter (a clone inside a home folder of mode 0700). Mode
// 0755; the copy's path, or an empty path when it could not be made.
inline std::filesystem::path copy_of_binary(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  if (!kEditBinary) return {};
  const fs::path copy = folder / "edit";
  std::error_code error;
  fs::copy_file(kEditBinary, copy, fs::copy_options::overwrite_existing, error);
  if (!error) fs::permissions(copy, fs::perms(0755), error);
  return error ? fs::path() : copy;
}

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
