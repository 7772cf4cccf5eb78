#include "host/host_paths.h"

#include <sys/stat.h>

#include "platform/name_aliases.h"
#include "platform/quoted_name.h"

namespace host {

namespace {

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A word the program would read as a drive or MS-DOS folders stays the program's.
bool is_plain_name(const std::string& file) {
  return !file.empty() && file.find_first_of("/\\:") == std::string::npos;
}

// A new name is a host path when MS-DOS would refuse it only for its length or dots; one with
// characters it cannot hold ("FOO*") is left to the program's own message.
bool is_host_path(const std::string& file, const std::string& working_directory) {
  if (file.find('/') != std::string::npos) return true;
  if (!is_plain_name(file) || platform::is_dos_name(file)) return false;
  const std::string path = working_directory + "/" + file;
  return exists(path) ? !is_directory(path) : platform::has_dos_characters(file);
}

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// 1. Split FILE at its last '/' into folder and name ("." when there is none).
// 2. The folder must exist, the name be given and not be a folder; --drive C= must not be given.
// 3. Mount the folder as C and keep the name for program_command_tail.
std::string take_host_path(Options& options, const std::string& working_directory) {
  if (!options.file || !is_host_path(*options.file, working_directory)) return "";
  const std::string& file = *options.file;
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : file.substr(0, slash);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string absolute = folder.starts_with('/') ? folder : working_directory + "/" + folder;
  // Names as given, quoted where they hold bytes a terminal would act on.
  const std::string shown = platform::quoted_name(file);
  if (options.drive_c_given)
    return shown + " is a host path, whose folder becomes drive C: leave out --drive C=";
  if (!is_directory(absolute)) return shown + ": no such folder " + platform::quoted_name(folder);
  if (name.empty() || is_directory(absolute + "/" + name)) return shown + ": is a folder";

  for (DriveMount& d : options.drives)
    if (d.letter == 'C') d.directory = absolute;
  options.host_file = name;
  return "";
}

// An MS-DOS name is given out as the drive has it when it names that host file exactly (a case
// twin gets its alias) or names nothing yet (its case is reserved); a name that only matches
// another file without regard to case is left to the drive's usual matching.
std::string program_command_tail(const Options& options, platform::Dos& dos) {
  if (!options.file) return options.command_tail;
  const std::string& file = *options.file;
  const std::string rest = options.command_tail.substr(1 + file.size());
  if (options.host_file) {
    const std::string dos_name = dos.give_name("C:\\", *options.host_file);
    // A file reached by its own name keeps the case it was typed in, for the program's messages.
    return " C:\\" + (dos_name == upper_case(*options.host_file) ? *options.host_file : dos_name) +
           rest;
  }
  if (!is_plain_name(file) || !platform::is_dos_name(file)) return options.command_tail;
  const std::optional<std::string> folder = dos.host_path("");
  const std::optional<std::string> found = dos.host_path(file);
  if (!folder || !found) return options.command_tail;
  if (!exists(*folder + "/" + file) && exists(*found)) return options.command_tail;
  const std::string dos_name = dos.give_name("", file);
  return dos_name.empty() || dos_name == upper_case(file) ? options.command_tail
                                                          : " " + dos_name + rest;
}

}  // namespace host
