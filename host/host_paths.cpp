#include "host/host_paths.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/name_aliases.h"

namespace host {

namespace {

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool is_host_path(const std::string& file, const std::string& working_directory) {
  if (file.find('/') != std::string::npos) return true;
  const std::string path = working_directory + "/" + file;
  return !platform::is_dos_name(file) && exists(path) && !is_directory(path);
}

}  // namespace

// 1. Split FILE at its last '/' into folder and name ("." when there is none).
// 2. The folder must exist, the name be given and not be a folder; --drive C= must not be given.
// 3. Mount the folder as C; the program gets C:\ and the name, or its alias when it needs one
//    (a new file's name goes as it is, and the program's own checks speak).
std::string take_host_path(Options& options, const std::string& working_directory) {
  if (!options.file || !is_host_path(*options.file, working_directory)) return "";
  const std::string& file = *options.file;
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : file.substr(0, slash);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string absolute = folder.starts_with('/') ? folder : working_directory + "/" + folder;
  if (options.drive_c_given)
    return file + " is a host path, whose folder becomes drive C: leave out --drive C=";
  if (!is_directory(absolute)) return file + ": no such folder " + folder;
  if (name.empty() || is_directory(absolute + "/" + name)) return file + ": is a folder";

  for (DriveMount& d : options.drives)
    if (d.letter == 'C') d.directory = absolute;
  const std::string dos_name = platform::dos_name_in(absolute, name).value_or(name);
  const std::string rest = options.command_tail.substr(1 + file.size());
  options.command_tail = " C:\\" + dos_name + rest;
  return "";
}

}  // namespace host
