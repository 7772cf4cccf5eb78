/*
 * Turns the words of the command line into an Options value, or into one line of text that names
 * the first fault. Each option has a row in a table that points to a small handler; parse_options
 * walks the words, settles name and value, and calls the handler, which stores the value and
 * returns "" or an error. Checks that need several options at once run after that loop, so the
 * order of the options does not matter to them. check_dump_targets is a separate step over a
 * filled Options, because it also needs the host path of the edited file. The help and version
 * texts are built here too.
 */
#include "host/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/posix_files.h"
#include "platform/quoted_name.h"

namespace host {

namespace {

#ifdef EDIT_VERSION
// EDIT_VERSION must expand to a string literal; a bare word or number would not compile here.
constexpr std::string_view kVersion = EDIT_VERSION;
#else
constexpr std::string_view kVersion = "unknown";
#endif

// Each option's check and effect: an error text, or "" when the value was taken.
using OptionHandler = std::string (*)(Options& options, const std::string& value);

// One row of kOptions. The handler is called with "" when takes_value is false, and with a
// non-empty value otherwise, as parse_options turns empty ones away first.
struct OptionSpec {
  std::string_view name;
  bool takes_value;
  OptionHandler handle;
  bool repeats = false;  // may be given more than once (each --drive names its own letter)
};

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool is_drive_letter(char c) {
  return upper(c) >= 'A' && upper(c) <= 'Z';
}

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// looked up counts as none.
bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string take_drive(Options& o, const std::string& value) {
  // The shortest good value has three characters, as "D=x"; "D=" names no directory and gets the
  // same message. The size is tested first so that the two index reads stay inside the string.
  if (value.size() < 3 || !is_drive_letter(value[0]) || value[1] != '=')
    return "--drive wants X=DIR with a drive letter A to Z, not '" + value + "'";
  const char letter = upper(value[0]);
  const std::string directory = value.substr(2);
  // The letter is compared in upper case, so "c=/a" and "C=/b" clash. This stands in for the
  // repeat check that parse_options skips for --drive.
  for (const DriveMount& d : o.drives)
    if (d.letter == letter) return std::string("--drive ") + letter + " is given twice";
  if (!is_directory(directory))
    return "--drive " + platform::quoted_name(value) + ": no such directory";
  // On failure absolute() returns an empty path instead of throwing, and the directory is then
  // stored as given.
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(directory, ignored);
  o.drives.push_back({letter, absolute.empty() ? directory : absolute.string()});
  return "";
}

std::string take_cd(Options& o, const std::string& value) {
  if (value.size() < 2 || !is_drive_letter(value[0]) || value[1] != ':')
    return "--cd wants X:\\PATH with a drive letter A to Z, not '" + value + "'";
  o.current = value;
  // The letter is stored in upper case because check_current_drive compares it with the mounted
  // letters exactly. The rest of the path stays as typed.
  o.current[0] = upper(value[0]);
  return "";
}

std::string take_heap(Options& o, const std::string& value) {
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return "--heap wants a number of bytes, not '" + value + "'";
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Stopping at the first value past the limit keeps n from wrapping, however many digits
    // follow. The characters after that point are not looked at, so a long number with a letter
    // near its end is reported as too large.
    if (n > kMaxHeapBytes) break;
  }
  if (value.empty()) return "--heap wants a number of bytes";
  if (n > kMaxHeapBytes) return "--heap " + value + ": at most " + std::to_string(kMaxHeapBytes);
  o.heap_bytes = static_cast<std::uint32_t>(n);
  return "";
}

// The value is stored unopened; "-" is kept as it is and is read as standard input by
// check_dump_targets.
std::string take_keys(Options& o, const std::string& value) {
  o.keys = value;
  return "";
}
std::string take_screen(Options& o, const std::string& value) {
  o.screen = value;
  return "";
}
std::string take_png(Options& o, const std::string& value) {
  o.png = value;
  return "";
}
std::string take_record(Options& o, const std::string& value) {
  o.record = value;
  return "";
}
std::string take_unix(Options& o, const std::string&) {
  // Recorded apart from dos_text so that parse_options can tell an explicit --unix from the
  // default and refuse it beside --dos.
  o.unix_given = true;
  return "";
}
std::string take_dos(Options& o, const std::string&) {
  o.dos_text = true;
  return "";
}
std::string take_window(Options& o, const std::string&) {
  o.window = true;
  return "";
}
std::string take_scale(Options& o, const std::string& value) {
  // Just one character is accepted, so "02" and "10" are refused. The comparison with '0' +
  // kMaxScale holds only while kMaxScale is a single digit.
  if (value.size() != 1 || value[0] < '1' || value[0] > '0' + kMaxScale)
    return "--scale wants a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" +
           value + "'";
  o.scale = value[0] - '0';
  return "";
}
std::string take_help(Options& o, const std::string&) {
  // Parsing goes on after this, so a fault in a later word still sets the error.
  o.help = true;
  return "";
}
std::string take_version(Options& o, const std::string&) {
  o.version = true;
  return "";
}

constexpr OptionSpec kOptions[] = {
    {"--drive", true, take_drive, true}, {"--cd", true, take_cd},
    {"--heap", true, take_heap},         {"--keys", true, take_keys},
    {"--screen", true, take_screen},     {"--png", true, take_png},
    {"--record", true, take_record},     {"--unix", false, take_unix},
    {"--dos", false, take_dos},          {"--window", false, take_window},
    {"--scale", true, take_scale},       {"--help", false, take_help},
    {"--version", false, take_version},
};

// The pointer leads into the static table, so it stays valid and parse_options can use it to
// recognise an option it has already met.
const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& entry : kOptions)
    if (entry.name == name) return &entry;
  return nullptr;
}

bool is_option_word(const std::string& word) {
  // A lone "-" is no option and so becomes the FILE word. A lone "+" does count as one, and
  // take_start then rejects it.
  return (word.size() > 1 && word[0] == '-') || word.starts_with('+');
}

// Larger numbers are as far past any text's end: the text holds at most 2730 lines of 132.
constexpr std::uint32_t kFarPastTheEnd = 1000000;

// A number of one or more digits, 1 or more; nothing else. Taken from text at `at`, which it
// moves past the digits.
std::optional<std::uint32_t> take_number(std::string_view text, std::size_t& at) {
  std::uint32_t n = 0;
  const std::size_t first = at;
  // The clamp is applied at each digit, so the largest product is 1000000 * 10 + 9, which fits in
  // 32 bits. "+99999999" therefore gives 1000000 without wrapping.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    n = std::min(kFarPastTheEnd, n * 10 + static_cast<std::uint32_t>(text[at] - '0'));
  if (at == first || n == 0) return std::nullopt;
  return n;
}

// +LINE or +LINE,COLUMN.
std::string take_start(Options& o, const std::string& word) {
  if (o.start) return "the start position " + word + " is given twice";
  const std::string fault = "the start position " + word + " is not +LINE or +LINE,COLUMN";
  // Skips the '+'. For "+12,5" the line is read from index 1 and leaves at on the comma at 3; the
  // column is read from 4 and ends at 5, the word's size. "+12," fails for want of a digit, "+12x"
  // because at stops short of the end.
  std::size_t at = 1;
  const std::optional<std::uint32_t> line = take_number(word, at);
  if (!line) return fault;
  StartPosition start{*line, 1};
  if (at < word.size() && word[at] == ',') {
    const std::optional<std::uint32_t> column = take_number(word, ++at);
    if (!column) return fault;
    start.column = *column;
  }
  if (at != word.size()) return fault;
  o.start = start;
  return "";
}

// Each word gets one blank before it, the first included. program_command_tail relies on this when
// it cuts off 1 + file.size() characters: " a.txt b" without its first 6 leaves " b".
std::string join_command_tail(const std::vector<std::string>& words, std::size_t first) {
  std::string tail;
  for (std::size_t i = first; i < words.size(); ++i) tail += " " + words[i];
  return tail;
}

// Whether path is a regular file or names none yet: a terminal, a pipe or a device is no file
// that a dump could destroy (/dev/null may well be both --keys and --screen).
bool is_file_or_new(const std::string& path) {
  // A failed stat counts as a new file only for ENOENT; after other errors the answer is false and
  // check_dump_targets skips the path.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
}

// --cd must name a drive that will be mounted: one given by --drive, or C.
std::string check_current_drive(const Options& o) {
  const char letter = o.current[0];
  if (letter == 'C') return "";
  for (const DriveMount& d : o.drives)
    if (d.letter == letter) return "";
  return "--cd " + o.current + ": drive " + letter + ": is not mounted";
}

}  // namespace

// 1. Take options one by one until "--" or the first word that is no option.
// 2. An option's value is the text after '=' or else the next word.
// 3. What is left is the DOS command line.
// 4. Unless --drive gave C, C is the directory edit was started in; --cd must name a drive.
ParsedOptions parse_options(const std::vector<std::string>& words,
                            const std::string& start_directory) {
  ParsedOptions result;
  Options& o = result.options;
  std::vector<const OptionSpec*> given;  // a value given twice would leave one unused
  std::size_t i = 0;
  for (; i < words.size() && is_option_word(words[i]); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      // break skips the loop's own ++i, so i must be moved past "--" here for the rest to start at
      // FILE.
      ++i;
      break;
    }
    if (word[0] == '+') {
      result.error = take_start(o, word);
      if (!result.error.empty()) return result;
      continue;
    }
    // Only the first '=' splits the word: "--drive=C=/tmp" gives the name "--drive" and the value
    // "C=/tmp". Without one, substr with npos keeps the whole word as the name.
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const OptionSpec* entry = find_option(name);
    if (!entry) {
      result.error = "unknown option " + name + " (edit --help lists them)";
      return result;
    }
    if (entry->takes_value && !entry->repeats) {
      if (std::find(given.begin(), given.end(), entry) != given.end()) {
        result.error = name + " is given twice";
        return result;
      }
      given.push_back(entry);
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!entry->takes_value) {
        result.error = "option " + name + " takes no value";
        return result;
      }
      value = word.substr(equals + 1);
    } else if (entry->takes_value) {
      if (i + 1 == words.size()) {
        result.error = "option " + name + " needs a value";
        return result;
      }
      // The next word is taken whatever it looks like, so "--keys --dos" names a key script called
      // "--dos".
      value = words[++i];
    }
    if (entry->takes_value && value.empty()) {
      result.error = "option " + name + " needs a value";
      return result;
    }
    result.error = entry->handle(o, value);
    if (!result.error.empty()) return result;
  }
  if (o.dos_text && o.unix_given) {
    result.error = "--dos and --unix ask for opposite things: give one of them";
    return result;
  }
  o.command_tail = join_command_tail(words, i);
  // Options are no longer recognised from here on: in "a.txt --dos" the second word is part of the
  // command tail.
  if (i < words.size()) o.file = words[i];
  bool have_c = false;
  for (const DriveMount& d : o.drives) have_c = have_c || d.letter == 'C';
  // Must be noted before the default C is added, since take_host_path refuses a host path only
  // when the user chose C. It then replaces the directory of the C entry, which is why one must
  // exist by the end.
  o.drive_c_given = have_c;
  if (!have_c) o.drives.push_back({'C', start_directory});
  result.error = check_current_drive(o);
  if (result.error.empty() && o.scale && !o.window) result.error = "--scale is for --window";
  return result;
}

std::string check_dump_targets(const Options& o, const std::string& edited_host_file) {
  struct Target {
    const char* option;
    const std::optional<std::string>& path;
  };
  // The paths are held by reference, so the table always reflects o and is good only during this
  // call.
  const Target targets[] = {{"--screen", o.screen}, {"--png", o.png}, {"--record", o.record}};
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    const Target& t = targets[i];
    if (!t.path || !is_file_or_new(*t.path)) continue;
    const std::string named = std::string(t.option) + " " + platform::quoted_name(*t.path);
    if (!edited_host_file.empty() && platform::same_file(*t.path, edited_host_file))
      return named + " is the file to edit (" + platform::quoted_name(edited_host_file) +
             "): give another file";
    // "-" is compared through /dev/stdin, so that standard input redirected from a file is checked
    // against the dump as well.
    if (o.keys && platform::same_file(*t.path, *o.keys == "-" ? "/dev/stdin" : *o.keys))
      return named + " is the --keys file: give another file";
    // Starting at i + 1 compares each pair of targets once.
    for (std::size_t j = i + 1; j < std::size(targets); ++j)
      if (targets[j].path && platform::same_file(*t.path, *targets[j].path))
        return named + " is the " + targets[j].option + " file too: give another file";
  }
  return "";
}

std::string usage_text() {
  // Limits and defaults appear here as plain text, so a change to kMaxScale, kMaxKeyScriptBytes or
  // the default heap size has to be repeated by hand.
  return "Usage: edit [OPTIONS] [+LINE[,COLUMN]] [--] [FILE]\n"
         "Edit the text file FILE on the emulated machine, in this terminal or headless.\n"
         "\n"
         "  --drive X=DIR   mount host directory DIR as drive X (A to Z); may be repeated;\n"
         "                  drive C is the directory edit was started in unless given\n"
         "  --cd X:\\PATH    start in this drive and directory (default C:\\)\n"
         "  --heap BYTES    size of the program's heap (default 524288)\n"
         "  --keys FILE     headless run: take the keys from FILE ('-': standard input)\n"
         "  --screen FILE   at the end, write the screen as text to FILE\n"
         "  --png FILE      at the end, write the screen as a PNG picture to FILE\n"
         "  --record FILE   write every key typed to FILE, to be replayed with --keys\n"
         "  --dos           text files byte for byte, as MS-DOS has them: CR LF line ends,\n"
         "                  a LF alone is a character, new files get CR LF\n"
         "  --unix          text files as Linux has them (the default): LF line ends and\n"
         "                  UTF-8 are read as CR LF and code page 437, and written back as\n"
         "                  they were; a file with a CR in it keeps its line ends as they are\n"
         "  +LINE[,COLUMN]  start with the cursor on that line (the last line if the text is\n"
         "                  shorter) and column\n"
         "  --window        show the machine's own screen in a window, pixel for pixel;\n"
         "                  with --keys, the script is typed first, then the window's keys\n"
         "  --scale N       the window at N times 640 by 450 (1 to 8; default 2 where the\n"
         "                  display has room, else 1)\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "\n"
         "At the terminal F1 is the HELP key and Ctrl-\\ is Ctrl-Break (so is SIGINT);\n"
         "Shift-Up and Shift-Down page. A key the machine does not have rings the bell.\n"
         "Key scripts name keys as <CR>, <Esc>, <C-k>, <Up>, <PageDown>, <Help>, <F2>,\n"
         "<S-Up>, <S-Left>, <S-F1>, <Raw-A5>, <Break>, <lt> for '<'; other characters stand\n"
         "for themselves and line ends are ignored. A key script holds at most 16 MiB.\n"
         "\n"
         "A FILE with '/' in it, or a name too long for MS-DOS (an existing file, or a new\n"
         "one), is a host path: its folder becomes drive C. Long names are reached by their\n"
         "alias, as CMAKEL~1.TXT for CMakeLists.txt; a new name is made as it was typed.\n"
         "\n"
         "Exit status:\n"
         "  0     the editor ended the run (a refused file name included)\n"
         "  35    Ctrl-Break; also SIGTERM, SIGHUP or a lost terminal, after which a changed\n"
         "        text is rescued to a file named on standard error\n"
         "  1     the run ended well but --screen, --png or --record could not be written\n"
         "  2     a bad command line or key script: nothing was started\n"
         "  124   the key script ran out while the program waited for a key\n"
         "  other the code of a run-time error, shown in the halt report\n";
}

std::string version_text() {
  return "edit " + std::string(kVersion) + "\n";
}

}  // namespace host
