#include "platform/host_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/code_page_437.h"

namespace platform {

namespace {

// The upper half sorted by character, for the way back.
constexpr auto kByCharacter = [] {
  std::array<std::pair<char32_t, unsigned char>, 128> table{};
  for (std::size_t i = 0; i < 128; ++i)
    table[i] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
  std::sort(table.begin(), table.end());
  return table;
}();

// Decodes the UTF-8 character at bytes[i] (strictly: shortest form, no surrogates, at most
// U+10FFFF) and moves i past it; nothing when the bytes there are no such character.
std::optional<char32_t> next_utf8(std::string_view bytes, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned lead = byte(i);
  if (lead < 0x80) return bytes[i++];
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead > 0xF4 || i + more >= bytes.size()) return std::nullopt;
  char32_t c = lead & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += more + 1;
  return c;
}

// Whether bytes are valid UTF-8 whose every non-ASCII character has a code page 437 byte.
bool is_code_page_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::optional<char32_t> c = next_utf8(bytes, i);
    if (!c || (*c >= 0x80 && !code_page_byte(*c))) return false;
  }
  return true;
}

}  // namespace

std::optional<unsigned char> code_page_byte(char32_t c) {
  const auto at = std::lower_bound(kByCharacter.begin(), kByCharacter.end(),
                                   std::pair<char32_t, unsigned char>{c, 0});
  if (at == kByCharacter.end() || at->first != c) return std::nullopt;
  return at->second;
}

// Only the line feeds are looked at, and nothing once a CR LF was seen.
void LineEndWatch::see(std::string_view block) {
  for (std::size_t at = 0; !crlf_ && (at = block.find('\n', at)) != std::string_view::npos; ++at) {
    const bool cr = at > 0 ? block[at - 1] == '\r' : after_cr_;
    (cr ? crlf_ : lf_) = true;
  }
  if (!block.empty()) after_cr_ = block.back() == '\r';
}

// A file of such bytes reads as text_form_of has it: ASCII is UTF-8 with nothing to decode,
// and the line ends are LF exactly when there is no CR. Its text P is then one that
// as_lines_written gives back unchanged, and to_host_text(P) is the file again, so an
// unchanged save needs none of the file's bytes kept. The CRs are found with memchr, one a
// line.
void StreamScan::see(std::string_view block) {
  if (failed_ || block.empty()) return;
  size_ += block.size();
  const char* const begin = block.data();
  const char* const end = begin + block.size();
  unsigned char upper = 0;  // a loop the compiler does sixteen or more bytes at a time
  for (const char c : block) upper |= static_cast<unsigned char>(c);
  if ((upper & 0x80) != 0 || std::memchr(begin, 0x1A, block.size())) {
    failed_ = true;
    return;
  }
  if (after_cr_ && *begin != '\n') failed_ = true;
  for (const char* cr = begin;
       !failed_ && (cr = static_cast<const char*>(std::memchr(cr, '\r', end - cr))) != nullptr;
       ++cr) {
    cr_ = true;
    if (cr + 1 < end && cr[1] != '\n') failed_ = true;
  }
  after_cr_ = end[-1] == '\r';
  last_[0] = block.size() >= 2 ? end[-2] : last_[1];
  last_[1] = end[-1];
}

std::optional<TextForm> StreamScan::streamed_form() const {
  if (failed_ || size_ == 0) return std::nullopt;
  if (cr_) {
    if (last_[0] != '\r' || last_[1] != '\n') return std::nullopt;
    return TextForm{false, true};
  }
  if (last_[1] != '\n') return std::nullopt;
  return TextForm{true, true};
}

// Forward, a line at a time: what is written never reaches what is still to be read, since
// from >= size leaves room for a CR before every byte.
std::size_t add_carriage_returns(std::uint8_t* block, std::size_t from, std::size_t size) {
  const std::uint8_t* in = block + from;
  const std::uint8_t* const end = in + size;
  std::uint8_t* out = block;
  while (in < end) {
    const auto* lf = static_cast<const std::uint8_t*>(std::memchr(in, '\n', end - in));
    const std::size_t run = (lf ? lf : end) - in;
    std::memmove(out, in, run);
    out += run;
    in += run;
    if (!lf) break;
    *out++ = '\r';
    *out++ = '\n';
    ++in;
  }
  return static_cast<std::size_t>(out - block);
}

bool has_unix_line_ends(std::string_view host_bytes) {
  LineEndWatch watch;
  watch.see(host_bytes);
  return watch.unix_line_ends();
}

TextForm text_form_of(std::string_view host_bytes) {
  return {host_bytes.find('\r') == std::string_view::npos, is_code_page_utf8(host_bytes)};
}

// Each LF becomes CR LF; each UTF-8 character above 0x7F its byte. Both need the form to hold
// for the bytes: no CR LF in them, and every character decodable with a byte.
std::string to_program_text(std::string_view host_bytes, TextForm form) {
  if (form.plain()) return std::string(host_bytes);
  std::string out;
  out.reserve(host_bytes.size() + host_bytes.size() / 8);
  for (std::size_t i = 0; i < host_bytes.size();) {
    // The bytes up to the next one to translate, copied at once.
    std::size_t run = i;
    while (run < host_bytes.size() && !(form.lf_line_ends && host_bytes[run] == '\n') &&
           !(form.utf8 && static_cast<unsigned char>(host_bytes[run]) >= 0x80))
      ++run;
    out.append(host_bytes.substr(i, run - i));
    if ((i = run) == host_bytes.size()) break;
    const char b = host_bytes[i];
    if (form.lf_line_ends && b == '\n') out += '\r';
    if (!form.utf8 || static_cast<unsigned char>(b) < 0x80) {
      out += b;
      ++i;
      continue;
    }
    const std::optional<char32_t> c = next_utf8(host_bytes, i);
    const std::optional<unsigned char> code = c ? code_page_byte(*c) : std::nullopt;
    if (!code) return std::string(host_bytes);  // not the form it was said to be
    out += static_cast<char>(*code);
  }
  return out;
}

std::string to_host_text(std::string_view program_bytes, TextForm form) {
  if (form.plain()) return std::string(program_bytes);
  std::string out;
  out.reserve(program_bytes.size() + program_bytes.size() / 4);
  for (std::size_t i = 0; i < program_bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(program_bytes[i]);
    if (form.lf_line_ends && b == '\r' && i + 1 < program_bytes.size() &&
        program_bytes[i + 1] == '\n')
      continue;  // the LF that follows stands for both
    if (form.utf8 && b >= 0x80)
      out += utf8_of(kUpperHalf[b - 0x80]).view();
    else
      out += static_cast<char>(b);
  }
  return out;
}

std::string as_lines_written(std::string_view program_bytes) {
  const std::string_view data = program_bytes.substr(0, program_bytes.find('\x1A'));
  std::string out;
  out.reserve(data.size() + 2);
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t cr = std::min(data.find('\r', at), data.size());
    out.append(data.substr(at, cr - at));
    out += "\r\n";
    at = cr + 1;
    if (at < data.size() && data[at] == '\n') ++at;
  }
  if (out.empty()) out = "\r\n";
  return out;
}

std::string HostText::on_read(const std::string& host_path, std::string host_bytes) {
  const TextForm form = text_form_of(host_bytes);
  std::string program = to_program_text(host_bytes, form);
  read_[host_path] = ReadFile{form, std::move(host_bytes), true};
  return program;
}

void HostText::on_plain_read(const std::string& host_path, const LineEndWatch& line_ends) {
  if (!unix_ && !unix_file_read_ && line_ends.unix_line_ends()) unix_file_read_ = host_path;
}

void HostText::on_streamed(const std::string& host_path, TextForm form) {
  if (unix_) read_[host_path] = ReadFile{form, {}, false};
}

TextForm HostText::for_create(const std::string& host_path, bool exists) const {
  if (!unix_) return TextForm{};
  if (auto known = read_.find(host_path); known != read_.end()) return known->second.form;
  if (!exists) return kNewFileForm;
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return TextForm{};
  const std::optional<std::string> bytes = read_up_to(fd, kWholeFileLimit);
  ::close(fd);
  if (!bytes || bytes->size() > kWholeFileLimit) return TextForm{};
  return text_form_of(*bytes);
}

bool HostText::holds_writes(const std::string& host_path, TextForm form) const {
  if (!unix_) return false;
  const auto known = read_.find(host_path);
  return !form.plain() || (known != read_.end() && known->second.whole);
}

// The comparison costs one pass over the text, and only for the file that was read: an
// unchanged save is then no save at all, whatever the program's line ends would make of it.
std::string HostText::host_bytes_of(const std::string& host_path, std::string_view program_bytes,
                                    TextForm form) const {
  const auto known = read_.find(host_path);
  if (known != read_.end() && known->second.whole && known->second.form == form) {
    const ReadFile& file = known->second;
    if (as_lines_written(to_program_text(file.host_bytes, file.form)) == program_bytes)
      return file.host_bytes;
  }
  return to_host_text(program_bytes, form);
}

std::optional<std::string> read_up_to(int fd, std::size_t limit) {
  std::string bytes;
  char block[65536];
  while (bytes.size() <= limit) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace platform
