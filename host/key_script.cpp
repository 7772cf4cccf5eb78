#include "host/key_script.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/posix_files.h"

namespace host {

namespace {

// The keys with a name of their own; the first name of a code is the one written back.
using NamedKey = platform::KeyName;
constexpr const auto& kNamedKeys = platform::kKeyNames;

// <C-x>: the control codes by the character that follows "C-".
struct ControlKey {
  char letter;
  std::uint8_t code;
};
constexpr ControlKey kControlPunctuation[] = {
    {'@', 0}, {'[', 27}, {'\\', 28}, {']', 29}, {'^', 30}, {'_', 31},
};

constexpr std::uint8_t kFirstFunctionKey = platform::keys::kF0;  // <F0>
constexpr int kLastFunctionKey = platform::keys::kLastFunctionKey;
constexpr std::uint8_t kShiftedOffset = platform::keys::kShiftedOffset;  // <S-F1> is 0xD7

constexpr char kHexDigits[] = "0123456789ABCDEF";

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool starts_with_name(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_name(text.substr(0, prefix.size()), prefix);
}

std::optional<ScriptKey> control_key(char c) {
  const char l = lower(c);
  if (l >= 'a' && l <= 'z') return ScriptKey::raw(static_cast<std::uint8_t>(l - 'a' + 1));
  for (const ControlKey& k : kControlPunctuation)
    if (k.letter == c) return ScriptKey::raw(k.code);
  return std::nullopt;
}

// "0" to "12", without leading zeros (from 1 with Shift).
std::optional<ScriptKey> function_key(std::string_view digits, bool shifted) {
  if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0'))
    return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > kLastFunctionKey || (shifted && n == 0)) return std::nullopt;
  return ScriptKey::raw(
      static_cast<std::uint8_t>(kFirstFunctionKey + n + (shifted ? kShiftedOffset : 0)));
}

int hex_value(char c) {
  const char l = lower(c);
  if (l >= '0' && l <= '9') return l - '0';
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

std::optional<ScriptKey> raw_key(std::string_view digits) {
  if (digits.size() != 2) return std::nullopt;
  const int high = hex_value(digits[0]);
  const int low = hex_value(digits[1]);
  if (high < 0 || low < 0) return std::nullopt;
  return ScriptKey::raw(static_cast<std::uint8_t>(high * 16 + low));
}

bool is_line_end(char c) {
  return c == '\n' || c == '\r';
}

}  // namespace

std::optional<ScriptKey> key_for_name(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (same_name(name, k.name)) return ScriptKey::raw(k.code);
  if (same_name(name, "Break")) return ScriptKey::ctrl_break();
  if (name.size() == 3 && starts_with_name(name, "C-")) return control_key(name[2]);
  if (starts_with_name(name, "Raw-")) return raw_key(name.substr(4));
  if (starts_with_name(name, "F")) return function_key(name.substr(1), false);
  if (starts_with_name(name, "S-F")) return function_key(name.substr(3), true);
  return std::nullopt;
}

// 1. Walk the text byte by byte, counting lines and columns; line ends (CR, LF) are skipped.
// 2. A '<' takes everything up to the next '>' on its line as a key name; no '>' before the
//    line end or the end of the text is an unclosed '<'.
// 3. A byte above 127 is no key of the machine's keyboard: it must be written as <Raw-XX>.
// 4. Any other byte is the key of that code.
KeyScript parse_key_script(std::string_view text) {
  KeyScript script;
  ScriptPosition at;
  auto fail = [&](ScriptPosition where, std::string message) {
    script.keys.clear();
    script.error = KeyScriptError{where, std::move(message)};
    return script;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++at.line;
      at.column = 1;
      ++i;
      continue;
    }
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c == '<') {
      std::size_t close = i + 1;
      while (close < text.size() && text[close] != '>' && !is_line_end(text[close])) ++close;
      if (close == text.size() || text[close] != '>') return fail(at, "unclosed '<'");
      const std::string_view name = text.substr(i + 1, close - i - 1);
      const std::optional<ScriptKey> key = key_for_name(name);
      if (!key) return fail(at, "unknown key name <" + std::string(name) + ">");
      script.keys.push_back(*key);
      at.column += static_cast<int>(close + 1 - i);
      i = close + 1;
      continue;
    }
    if (static_cast<unsigned char>(c) > 127)
      return fail(at, "a character outside ASCII is no key (write <Raw-XX> for a code)");
    script.keys.push_back(ScriptKey::raw(static_cast<std::uint8_t>(c)));
    ++at.column;
    ++i;
  }
  return script;
}

std::string key_notation(ScriptKey key) {
  if (key.is_break) return "<Break>";
  const std::uint8_t code = key.code;
  if (code >= 32 && code < 127 && code != '<') return std::string(1, static_cast<char>(code));
  for (const NamedKey& k : kNamedKeys)
    if (k.code == code) return "<" + std::string(k.name) + ">";
  if (code >= 1 && code <= 26) return std::string("<C-") + static_cast<char>('a' + code - 1) + ">";
  for (const ControlKey& k : kControlPunctuation)
    if (k.code == code) return std::string("<C-") + k.letter + ">";
  if (code >= kFirstFunctionKey && code <= kFirstFunctionKey + kLastFunctionKey)
    return "<F" + std::to_string(code - kFirstFunctionKey) + ">";
  if (code > kFirstFunctionKey + kShiftedOffset &&
      code <= kFirstFunctionKey + kShiftedOffset + kLastFunctionKey)
    return "<S-F" + std::to_string(code - kFirstFunctionKey - kShiftedOffset) + ">";
  return std::string("<Raw-") + kHexDigits[code >> 4] + kHexDigits[code & 15] + ">";
}

// --- writing

namespace {
constexpr int kLineWidth = 76;
}

KeyScriptWriter::~KeyScriptWriter() {
  flush();
  if (fd_ >= 0) ::close(fd_);
}

void KeyScriptWriter::add(ScriptKey key) {
  if (fd_ < 0 || failed_) return;
  const std::string text = key_notation(key);
  pending_ += text;
  column_ += static_cast<int>(text.size());
  // A break never follows a blank, so no line of the script ends in one.
  const bool ends_line = !key.is_break && key.code == 13;
  if (ends_line || (column_ >= kLineWidth && text != " ")) {
    pending_ += '\n';
    column_ = 0;
  }
}

bool KeyScriptWriter::flush() {
  if (fd_ < 0 || failed_) return !failed_;
  if (platform::write_all(fd_, pending_.data(), pending_.size()) < pending_.size()) {
    failed_ = true;
    errno_ = errno != 0 ? errno : ENOSPC;
  }
  pending_.clear();
  return !failed_;
}

std::string KeyScriptWriter::error() const {
  return failed_ ? std::strerror(errno_) : "";
}

}  // namespace host
