// Test helpers shared by every layer's tests: a scripted host for the emulated machine, a
// machine built on it, and a temporary host directory to mount as a drive.
#pragma once

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/machine.h"

namespace test {

// A host that plays a key script: each wait for input hands the machine the next raw code
// (or raises Ctrl-Break for a break marker); when the script is used up the wait returns
// false, and the machine throws platform::InputExhausted. The clock is virtual: every
// reading advances it by one hundredth of a second. Bells are counted.
class ScriptHost : public platform::HostLink {
 public:
  static constexpr int kBreak = -1;  // script entry that raises Ctrl-Break

  // Appends raw codes (one per byte of keys) or a break to the script.
  void keys(std::string_view keys) {
    for (char c : keys) script.push_back(static_cast<std::uint8_t>(c));
  }
  void key(std::uint8_t code) { script.push_back(code); }
  void brk() { script.push_back(kBreak); }

  bool wait_for_input(platform::Machine& machine) override {
    ++waits;
    if (script.empty()) return false;
    int next = script.front();
    script.pop_front();
    if (next == kBreak)
      machine.raise_break();
    else
      machine.push_key(static_cast<std::uint8_t>(next));
    return true;
  }
  void bell() override { ++bells; }
  platform::TimeOfDay time_of_day() override {
    std::uint32_t t = clock++;
    return {static_cast<std::uint8_t>(t / 360000 % 24), static_cast<std::uint8_t>(t / 6000 % 60),
            static_cast<std::uint8_t>(t / 100 % 60), static_cast<std::uint8_t>(t % 100)};
  }

  std::deque<int> script;
  int waits = 0;
  int bells = 0;
  std::uint32_t clock = 0;  // hundredths since midnight of the next reading
};

// A font where every line of every glyph differs: line k of glyph c is c ^ (k * 0x1D).
// Glyph 0 is therefore not blank; tests that need a blank cell use their own font.
inline std::array<std::uint8_t, 256 * 9> pattern_font() {
  std::array<std::uint8_t, 256 * 9> font{};
  for (int c = 0; c < 256; ++c)
    for (int k = 0; k < 9; ++k) font[c * 9 + k] = static_cast<std::uint8_t>(c ^ (k * 0x1D));
  return font;
}

// A fresh machine on a script host, with the pattern font unless one is given.
struct TestMachine {
  explicit TestMachine(const std::uint8_t* font = nullptr)
      : machine(host, font ? font : own_font.data()) {}
  ScriptHost host;
  std::array<std::uint8_t, 256 * 9> own_font = pattern_font();
  platform::Machine machine;
};

// A new directory under /tmp, removed with everything in it (permissions restored first)
// when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "edit-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The host path of name (relative, '/' separated) inside the directory.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view content) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  // The file's bytes, or nothing when it cannot be read.
  std::optional<std::string> read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void mkdir(std::string_view name) const { std::filesystem::create_directories(file(name)); }
  // The names in a subdirectory ("" for the top), sorted, one per line.
  std::string listing(std::string_view name = "") const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file(name)))
      names.insert(entry.path().filename().string());
    std::string out;
    for (const auto& n : names) out += n + "\n";
    return out;
  }

 private:
  std::string path_;
};

}  // namespace test
