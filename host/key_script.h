// Key scripts: a text that names the keys of a headless run, and the same notation written
// back for a recorded run.
//
// Line ends are ignored; every other character is one key, except that '<' opens a key name,
// closed by '>' on the same line. Names are case-insensitive:
//
//   a printable character other than '<'   its code        <lt>                 '<'
//   <Space> <Tab> <BS> <CR> <Enter> <Esc>  32 9 8 13 13 27
//   <C-a> .. <C-z>  1 .. 26                <C-@> <C-[> <C-\> <C-]> <C-^> <C-_>  0 27 28 29 30 31
//   <Up> <Down> <Right> <Left> <Home> <End>          0xA5 0xA6 0xA7 0xA8 0xA9 0xAA
//   <PageUp> <PageDown> <Ins> <Del> <Help>           0xE5 0xE6 0xA3 0xE3 0x95
//   <F0> .. <F12>   0x96 .. 0xA2           <KEnter>  0x8D (keypad Enter)
//   <S-Up> <S-Down> <S-Right> <S-Left> <S-Home> <S-End>   0xE5 0xE6 0xE7 0xE8 0xE9 0xEA
//   <S-F1> .. <S-F12>  0xD7 .. 0xE2        (Shift with a key: its code + 0x40)
//   <Raw-XX>        0xXX (two hex digits)  <Break>   no code: raises Ctrl-Break
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"

namespace host {

// The most bytes a key script may hold: many hours of typing, and a bound for one that never
// ends (a device, an endless pipe).
inline constexpr std::size_t kMaxKeyScriptBytes = 16u << 20;

// One key of a script: a raw code for the machine's keyboard, or Ctrl-Break.
using ScriptKey = platform::Key;

// Where in a script: 1-based line and column (a column counts bytes).
struct ScriptPosition {
  int line = 1;
  int column = 1;
  bool operator==(const ScriptPosition&) const = default;
};

struct KeyScriptError {
  ScriptPosition at;
  std::string message;  // "unknown key name <Foo>", "unclosed '<'", ...
};

struct KeyScript {
  std::vector<ScriptKey> keys;
  std::optional<KeyScriptError> error;  // set: keys is empty and the script must not run
};

// Reads a whole script. The first fault stops the reading and is reported with its position.
KeyScript parse_key_script(std::string_view text);

// The code a key name stands for (without the brackets), or nothing when it names no key.
std::optional<ScriptKey> key_for_name(std::string_view name);

// The notation of one key, which parse_key_script reads back as that key: a printable
// character as itself, '<' as <lt>, every other code by its name or as <Raw-XX>.
std::string key_notation(ScriptKey key);

// Writes keys in the notation to a file descriptor as they come, so that a run can be replayed
// with --keys. A line break follows every <CR> and a long run of keys, for reading.
class KeyScriptWriter : public platform::KeyRecorder {
 public:
  // Takes ownership of fd (closed on destruction); -1 makes a writer that writes nothing.
  explicit KeyScriptWriter(int fd) : fd_(fd) {}
  ~KeyScriptWriter() override;
  KeyScriptWriter(const KeyScriptWriter&) = delete;
  KeyScriptWriter& operator=(const KeyScriptWriter&) = delete;

  // Adds one key to what is waiting to be written.
  void add(ScriptKey key) override;
  // Writes what is waiting. False when the write failed (the writer then stops writing).
  bool flush() override;
  bool failed() const { return failed_; }
  // Why the write failed ("" while it has not).
  std::string error() const;

 private:
  int fd_;
  bool failed_ = false;
  int errno_ = 0;
  std::string pending_;
  int column_ = 0;
};

}  // namespace host
