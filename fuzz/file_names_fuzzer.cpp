// parse_file_spec on arbitrary bytes, with the current directory C:\WORK. It must write all
// five fields every time (drive and directory completed also after a fault), cut its input to
// 64 characters, name a fault only with one of its texts, and a valid result must compose to a
// full name that parses again to the same parts; one whose completed form would pass 64
// characters is refused, never cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/file_names.h"

namespace {

constexpr std::string_view kCurrentDirectory = "C:\\WORK";
constexpr std::size_t kMaxInput = 200;
// Stored in every field before a parse; DEL is in no character set, so no field may still hold
// it afterwards unless the input itself has one (which then ends the parse at once).
constexpr std::string_view kSentinel = "\x7f\x7f\x7f";

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool same(const editor::FileSpec& a, const editor::FileSpec& b) {
  return a.drive.view() == b.drive.view() && a.directory.view() == b.directory.view() &&
         a.name.view() == b.name.view() && a.extension.view() == b.extension.view() &&
         a.error.view() == b.error.view();
}

bool all_in(std::string_view s, const support::CharSet& set) {
  for (char c : s)
    if (!set.contains(static_cast<std::uint8_t>(c))) return false;
  return true;
}

editor::FileSpec parse(std::string_view text) {
  editor::FileSpec out;
  out.drive = out.directory = out.name = out.extension = out.error = kSentinel;
  editor::parse_file_spec(text, kCurrentDirectory, out);
  return out;
}

// The characters of the completed name, without the dot of an empty extension.
std::size_t completed_length(const editor::FileSpec& parts) {
  return parts.drive.length() + 1 + parts.directory.length() + parts.name.length() +
         (parts.extension.empty() ? 0 : 1 + parts.extension.length());
}

// The step that found the fault, by its text: 4 to 9 (0 for a text that is none of them).
int fault_step(std::string_view error) {
  if (error == "File Description Cannot Be Greater Than 64 Characters") return 9;
  if (error == "Cannot Parse Drive Identifier") return 5;
  if (error == "Extension Must <= 3 Characters") return 6;
  if (error == "Filename Must <= 8 Characters") return 8;
  if (error.size() < 2) return 0;
  std::string_view rest = error.substr(1);
  if (rest == " Is An Illegal Character") return 4;
  if (rest == " Is An Illegal Drive Identifier") return 5;
  if (rest == " Is An Illegal Character In An Extension") return 6;
  if (rest == " Is An Illegal Character In A Path") return 7;
  if (rest == " Is An Illegal Character In A Filename") return 8;
  return 0;
}

void check_fault(const editor::FileSpec& parts) {
  int step = fault_step(parts.error.view());
  check(step != 0);
  // Parts found after the fault stay empty; drive and directory keep their defaults.
  if (step <= 7) check(parts.name.empty());
  if (step <= 6) check(parts.directory.view() == "\\WORK\\");
  if (step <= 5) check(parts.extension.empty());
  if (step == 4 || parts.error.view() == "Cannot Parse Drive Identifier")
    check(parts.drive.view() == "C");
  // Every check passed, but the completed name does not fit.
  if (step == 9) check(completed_length(parts) > 64);
}

void check_valid(const editor::FileSpec& parts) {
  using editor::letter_set, editor::special_set, editor::backslash_set;
  check(letter_set.contains(static_cast<std::uint8_t>(parts.drive[0])));
  check(parts.name.length() <= 8 && all_in(parts.name.view(), letter_set | special_set));
  check(parts.extension.length() <= 3 && all_in(parts.extension.view(), letter_set | special_set));
  check(all_in(parts.directory.view(), letter_set | special_set | backslash_set));
  std::size_t whole = parts.drive.length() + 1 + parts.directory.length() + parts.name.length() +
                      1 + parts.extension.length();
  editor::Spec64 composed = editor::compose_file_spec(parts);
  check(composed.length() == std::min<std::size_t>(whole, 64));
  check(completed_length(parts) <= 64);  // at most the dot of an empty extension is cut
  editor::FileSpec again = parse(composed.view());
  check(same(again, parts));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return -1;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  editor::FileSpec parts = parse(text);

  // Only the first 64 characters count.
  if (text.size() > 64) check(same(parts, parse(text.substr(0, 64))));
  text = text.substr(0, std::min<std::size_t>(text.size(), 64));

  // Every field written: none keeps the sentinel, the drive is one character and the
  // directory begins with a backslash and ends with one unless cut at 64 characters.
  bool input_has_del = text.find('\x7f') != std::string_view::npos;
  for (const editor::Spec64* field :
       {&parts.drive, &parts.directory, &parts.name, &parts.extension})
    check(field->view().find('\x7f') == std::string_view::npos);
  if (!input_has_del) check(parts.error.view().find('\x7f') == std::string_view::npos);
  check(parts.drive.length() == 1);
  check(!parts.directory.empty() && parts.directory[0] == '\\');
  check(parts.directory.length() == 64 || ends_with(parts.directory.view(), "\\"));

  if (parts.error.empty())
    check_valid(parts);
  else
    check_fault(parts);
  return 0;
}
