/*
 * Tries one folder after another until a new file holds the whole text. rescue_text converts the
 * editor's text once and hands the same bytes to write_rescue for each folder; each result either
 * replaces the best so far, whose file is then removed, or has its own file removed. So at most
 * one rescue file is meant to remain. rescue_report then words the outcome from the Rescue alone.
 */
#include "host/rescue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "editor/saved_file.h"
#include "platform/posix_files.h"
#include "platform/quoted_name.h"
#include "platform/stop_signals.h"

namespace host {

namespace {

constexpr mode_t kRescueMode = 0600;
constexpr const char* kNoName = "edit";
constexpr std::string_view kRescueSuffix = ".save";

// 1. Create the file; 2. write the text; 3. flush it, close it, flush its folder. The result
// says how much reached the file (path "" when none was made), and failure why not all:
// "path: reason".
Rescue write_rescue(const std::string& folder, const std::string& name, std::string_view text,
                    std::string& failure) {
  Rescue r;
  r.size = text.size();
  std::string path;
  // On failure r.path stays empty, which tells rescue_text that there is no file to keep or
  // remove.
  const int fd = platform::create_new_file(folder, "", name, kRescueSuffix, kRescueMode, path);
  if (fd < 0) {  // 1.
    failure = platform::quoted_name(path) + ": " + std::strerror(errno);
    return r;
  }
  r.path = path;
  std::string error;
  r.written = platform::write_all(fd, text.data(), text.size());  // 2.
  if (r.written < text.size()) error = errno ? std::strerror(errno) : "nothing written";
  // fsync and close run even after a short write; the empty() tests keep the first reason, so a
  // later failure does not hide it.
  if (::fsync(fd) != 0 && error.empty()) error = std::strerror(errno);  // 3.
  if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
  platform::sync_directory(platform::directory_of(r.path));
  // Whole needs the write, the flush and the close to succeed: with all bytes written but fsync
  // failing, the search goes on.
  r.whole = error.empty();
  if (!r.whole) failure = platform::quoted_name(path) + ": " + error;
  return r;
}

void remove_file(const std::string& path) {
  ::unlink(path.c_str());
  platform::sync_directory(platform::directory_of(path));
}

}  // namespace

// Only names places and writes nothing. Folder order and name are worked out as in rescue_text;
// change both together.
std::vector<std::string> rescue_bases(const std::string& host_file,
                                      const std::vector<std::string>& fallback_folders) {
  const std::string name = host_file.empty() ? kNoName : platform::name_of(host_file);
  std::vector<std::string> bases;
  for (const std::string& f : platform::folders_for(host_file, fallback_folders))
    bases.push_back(f + "/" + name);
  return bases;
}

// The first place that takes the whole text; a part written elsewhere is removed, except the
// largest one while no place has taken it all.
Rescue rescue_text(const editor::Editor& ed, const std::vector<std::string>& fallback_folders,
                   platform::TextForm form) {
  const std::string text = platform::to_host_text(editor::text_as_saved(ed), form);
  Rescue best;
  // Set before any attempt, so that the report has the full size even if no folder takes a byte.
  best.size = text.size();
  const std::string host_file = editor::edited_host_file(ed);
  const std::string name = host_file.empty() ? kNoName : platform::name_of(host_file);
  // Beside the edited file, then each fallback folder not tried yet.
  for (const std::string& folder : platform::folders_for(host_file, fallback_folders)) {
    std::string failure;
    const Rescue r = write_rescue(folder, name, text, failure);
    const bool whole = r.whole;
    if (!whole) best.failures.push_back(failure);
    // Of 9000 bytes, say the first folder takes 4000 and the second 2500: the second file is
    // removed. If a third takes 9000, it wins and the first file goes, only now that the better
    // one is written. A partial file with 0 bytes is never kept.
    const bool better = !r.path.empty() && (whole || r.written > best.written);
    if (better && !best.path.empty()) remove_file(best.path);
    if (!better && !r.path.empty()) remove_file(r.path);
    if (better) {
      best.path = r.path;
      best.written = r.written;
      best.whole = whole;
    }
    if (whole) break;
  }
  return best;
}

std::string rescue_report(int signal, const Rescue& rescue) {
  const std::string stopped =
      "edit: stopped by " + (signal == SIGINT ? "Ctrl-Break" : platform::signal_name(signal));
  const std::string path = platform::quoted_name(rescue.path);
  // Failures of earlier folders go unmentioned once a later one took everything.
  if (rescue.complete()) return stopped + "; the changed text is saved in " + path;
  std::string tried;
  for (const std::string& f : rescue.failures) tried += (tried.empty() ? "" : "; ") + f;
  if (rescue.path.empty())
    return stopped + "; the changed text could not be saved anywhere (" + tried + ")";
  return stopped + "; the changed text could not be saved whole anywhere (" + tried + "); only " +
         std::to_string(rescue.written) + " of " + std::to_string(rescue.size) +
         " bytes of it are saved in " + path;
}

}  // namespace host
