/*
 * Builds an ordered list of candidate paths and replaces the process with the first one that
 * exists, so the caller gets control back only with an error message.
 */
#include "host/window_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/quoted_name.h"

#ifndef EDIT_WINDOW_FROM_BINDIR
#define EDIT_WINDOW_FROM_BINDIR "../libexec/edit"
#endif
#ifndef EDIT_WINDOW_LIBEXECDIR
#define EDIT_WINDOW_LIBEXECDIR "/usr/local/libexec/edit"
#endif

namespace host {

std::vector<std::string> window_program_places(const std::string& self) {
  namespace fs = std::filesystem;
  std::vector<std::string> places;
  auto add = [&places](const fs::path& path) {
    // Normalizing works on the text alone, so equal places compare equal: for /usr/local/bin/edit
    // the second place becomes /usr/local/libexec/edit/edit-window, the same as the default last
    // one, and is listed once.
    const std::string text = path.lexically_normal().string();
    for (const std::string& place : places)
      if (place == text) return;
    places.push_back(text);
  };
  if (!self.empty()) {
    const fs::path folder = fs::path(self).parent_path();
    add(folder / kWindowProgram);
    add(folder / EDIT_WINDOW_FROM_BINDIR / kWindowProgram);
  }
  add(fs::path(EDIT_WINDOW_LIBEXECDIR) / kWindowProgram);
  return places;
}

std::string exec_window_program(const std::vector<std::string>& words) {
  std::error_code error;
  // When the link cannot be read this is empty, which leaves only the EDIT_WINDOW_LIBEXECDIR place
  // to try.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  const std::vector<std::string> places = window_program_places(self);
  for (const std::string& place : places) {
    // A place without the program is passed over; one with it either runs it or says why not.
    if (::access(place.c_str(), F_OK) != 0) continue;
    std::vector<std::string> argv_text{place};
    argv_text.insert(argv_text.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, so it must be complete by now and stay unchanged until
    // execv.
    for (std::string& word : argv_text) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(place.c_str(), argv.data());
    return "cannot run the window program " + platform::quoted_name(place) + ": " +
           std::strerror(errno);
  }
  std::string looked;
  // The list has at least the EDIT_WINDOW_LIBEXECDIR place, so the message names somewhere even
  // without self.
  for (const std::string& place : places)
    looked += (looked.empty() ? "" : ", ") + platform::quoted_name(place);
  return "the window program is not installed (looked for " + looked + ")";
}

}  // namespace host
