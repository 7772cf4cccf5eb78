#include "editor/file_names.h"

#include "console/lifecycle.h"

namespace editor {
namespace {

// The fault texts; a character-naming text follows the offending character.
constexpr std::string_view kIllegalCharacter = " Is An Illegal Character";
constexpr std::string_view kIllegalDrive = " Is An Illegal Drive Identifier";
constexpr std::string_view kCannotParseDrive = "Cannot Parse Drive Identifier";
constexpr std::string_view kExtensionTooLong = "Extension Must <= 3 Characters";
constexpr std::string_view kIllegalInExtension = " Is An Illegal Character In An Extension";
constexpr std::string_view kIllegalInPath = " Is An Illegal Character In A Path";
constexpr std::string_view kFilenameTooLong = "Filename Must <= 8 Characters";
constexpr std::string_view kIllegalInFilename = " Is An Illegal Character In A Filename";
constexpr std::string_view kDescriptionTooLong =
    "File Description Cannot Be Greater Than 64 Characters";
constexpr std::size_t kMaxSpecLength = 64;

// One parse: the remaining text, the three sets built for it, and the fields being filled.
struct Parse {
  Spec64 work;
  support::CharSet spec_chars, name_chars, path_chars;
  FileSpec& out;

  // Ends the parse with the fault text.
  bool fail(std::string_view text) {
    out.error = text;
    return false;
  }
  bool fail(char offending, std::string_view text) {
    out.error.clear();
    out.error.append(offending);
    out.error.append(text);
    return false;
  }
  // True when every character of text is in set; otherwise the first that is not ends the
  // parse with that character followed by fault.
  bool check(std::string_view text, const support::CharSet& set, std::string_view fault) {
    for (char c : text)
      if (!set.contains(c)) return fail(c, fault);
    return true;
  }
};

// Step 3.
void drop_leading_blanks(Parse& p) {
  while (!p.work.empty() && p.work.at(1) == ' ') p.work.erase(1, 1);
}

// Step 4.
bool check_characters(Parse& p) {
  return p.check(p.work.view(), p.spec_chars, kIllegalCharacter);
}

// Step 5: only the first colon is examined; a later one is left for the path or name check.
bool take_drive(Parse& p) {
  std::size_t colon = p.work.find(':');
  if (colon == 0) return true;
  if (colon != 2) return p.fail(kCannotParseDrive);
  p.out.drive.assign(p.work.piece(1, 1));
  p.work.erase(1, 2);
  if (!letter_set.contains(p.out.drive.at(1))) return p.fail(p.out.drive.at(1), kIllegalDrive);
  return true;
}

// Step 6: everything after the first dot anywhere is the extension.
bool take_extension(Parse& p) {
  std::size_t dot = p.work.find('.');
  if (dot == 0) return true;
  p.out.extension.assign(p.work.piece(dot + 1, p.work.length()));
  p.work.truncate(dot - 1);
  if (p.out.extension.length() > 3) return p.fail(kExtensionTooLong);
  return p.check(p.out.extension.view(), p.name_chars, kIllegalInExtension);
}

// Step 7: the directory grows one component at a time and is checked whole each time.
bool take_directory(Parse& p) {
  for (std::size_t slash = p.work.find('\\'); slash != 0; slash = p.work.find('\\')) {
    p.out.directory.append(p.work.piece(1, slash));
    p.work.erase(1, slash);
    if (!p.check(p.out.directory.view(), p.path_chars, kIllegalInPath)) return false;
  }
  return true;
}

// Step 8.
bool take_name(Parse& p) {
  p.out.name = p.work;
  if (p.out.name.length() > 8) return p.fail(kFilenameTooLong);
  return p.check(p.out.name.view(), p.name_chars, kIllegalInFilename);
}

// Step 9, also after a fault: drive and directory from the current directory when missing,
// and the directory framed by backslashes (each store cut at 64 characters). The result: the
// length of the directory before any cut.
std::size_t apply_defaults(FileSpec& out, std::string_view current_directory) {
  if (out.drive.empty()) out.drive.assign(current_directory.substr(0, 1));
  std::string directory(out.directory.view());
  if (directory.empty())
    directory = current_directory.size() > 2 ? current_directory.substr(2) : "";
  if (!directory.starts_with('\\')) directory.insert(0, 1, '\\');
  if (!directory.ends_with('\\')) directory += '\\';
  out.directory.assign(directory);  // the first 64, as storing each step in turn keeps
  return directory.size();
}

// A valid name whose completed form would not fit in 64 characters is refused: cut, it would
// name another file ("\DEEP\...\ABCDEFG" for ABCDEFGH.TXT). The dot of an empty extension
// may go, as the name means the same without it.
bool fits_completed(const FileSpec& out, std::size_t directory_length) {
  const std::size_t extension = out.extension.empty() ? 0 : 1 + out.extension.length();
  return out.drive.length() + 1 + directory_length + out.name.length() + extension <=
         kMaxSpecLength;
}

}  // namespace

void parse_file_spec(std::string_view text, std::string_view current_directory, FileSpec& out) {
  // Steps 1 and 2: the current directory comes from the caller; the sets and empty fields.
  Parse p{Spec64(text), letter_set | backslash_set | dot_colon_set | special_set,
          letter_set | special_set, letter_set | backslash_set | special_set, out};
  out = FileSpec{};
  drop_leading_blanks(p);
  // Steps 4 to 8 in order; the first fault ends the parse.
  const bool valid = check_characters(p) && take_drive(p) && take_extension(p) &&
                     take_directory(p) && take_name(p);
  const std::size_t directory_length = apply_defaults(out, current_directory);
  if (valid && !fits_completed(out, directory_length)) out.error.assign(kDescriptionTooLong);
}

Spec64 compose_file_spec(const FileSpec& parts) {
  Spec64 result = parts.drive;
  result.append(":");
  result.append(parts.directory.view());
  result.append(parts.name.view());
  result.append(".");
  result.append(parts.extension.view());
  console::upcase_in_place(result);
  return result;
}

}  // namespace editor
