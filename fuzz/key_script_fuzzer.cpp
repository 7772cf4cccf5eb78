// The key-script parser on arbitrary text. It never crashes; a fault comes with no keys and a
// position that points at the '<' or the byte that caused it; a script it accepts, written
// back in the notation (key by key, and through the recording writer), reads back as the
// same keys.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.h"

namespace {

constexpr std::size_t kMaxInput = 4096;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// The byte at a reported position: lines counted by line feeds, columns by the bytes of the
// line other than carriage returns (which the notation ignores like line feeds).
int byte_at(std::string_view text, host::ScriptPosition at) {
  int line = 1, column = 1;
  for (char c : text) {
    if (c == '\n') {
      ++line;
      column = 1;
      continue;
    }
    if (c == '\r') continue;
    if (line == at.line && column == at.column) return static_cast<unsigned char>(c);
    ++column;
  }
  return -1;
}

// What the recording writer makes of keys, read back from a memory file.
std::string recorded(const std::vector<host::ScriptKey>& keys) {
  int fd = ::memfd_create("keys", 0);
  check(fd >= 0);
  int reader = ::dup(fd);
  check(reader >= 0);
  {
    host::KeyScriptWriter writer(fd);
    for (const host::ScriptKey& key : keys) writer.add(key);
    check(writer.flush());
  }
  std::string text;
  char buffer[4096];
  check(::lseek(reader, 0, SEEK_SET) == 0);
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  return text;
}

void check_round_trip(const std::vector<host::ScriptKey>& keys) {
  std::string written;
  for (const host::ScriptKey& key : keys) written += host::key_notation(key);
  host::KeyScript again = host::parse_key_script(written);
  check(!again.error && again.keys == keys);

  std::string text = recorded(keys);
  host::KeyScript replayed = host::parse_key_script(text);
  check(!replayed.error && replayed.keys == keys);
  // The writer breaks no line after a blank, which an editor might strip.
  check(text.find(" \n") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  host::KeyScript script = host::parse_key_script(text);
  if (script.error) {
    check(script.keys.empty());
    check(!script.error->message.empty());
    int c = byte_at(text, script.error->at);
    check(c == '<' || c > 127);
    return 0;
  }
  check_round_trip(script.keys);
  // Any text is safe as a key name too.
  (void)host::key_for_name(text.substr(0, 16));
  return 0;
}
