#include "host/rescue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

namespace host {

namespace {

constexpr std::size_t kMaxNodes = 1 << 20;  // more than any text holds: a broken ring ends
constexpr int kMaxSuffix = 999;             // .save, .save.1, ... .save.999
constexpr mode_t kRescueMode = 0600;
constexpr const char* kNoName = "edit";

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The edited file as DOS names it: the parts the status line shows, or, while the save dialog
// holds a name it refused (or one without a name part), the file loaded at start-up. The dot
// of an empty extension is left out: DOS takes "NAME." and "NAME" alike.
std::string edited_spec(const editor::Editor& ed) {
  const editor::FileSpec& p = ed.spec_parts;
  std::string dos_path;
  if (p.error.empty() && !p.name.empty()) {
    dos_path = std::string(p.drive.view()) + ":" + std::string(p.directory.view()) +
               std::string(p.name.view());
    if (!p.extension.empty()) dos_path += "." + std::string(p.extension.view());
  } else {
    dos_path = std::string(ed.loaded_spec.view());
    if (dos_path.ends_with('.')) dos_path.pop_back();
  }
  return dos_path;
}

// The name part of a DOS path (after the last '\' or the drive's colon).
std::string dos_name(const std::string& dos_path) {
  const std::size_t cut = dos_path.find_last_of("\\:");
  return cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
}

void write_all(int fd, std::string_view bytes, std::size_t& written, std::string& error) {
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "nothing written";
      return;
    }
    written += static_cast<std::size_t>(n);
  }
}

void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A new file base + ".save" (or the first free ".save.N") with mode 0600; -1 with errno set
// when none can be made there.
int create_rescue_file(const std::string& base, std::string& path) {
  for (int n = 0; n <= kMaxSuffix; ++n) {
    path = base + ".save" + (n == 0 ? "" : "." + std::to_string(n));
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kRescueMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// 1. Create the file; 2. write the text; 3. flush it, close it, flush its directory. A file
// that got none of the text is removed again.
Rescue write_rescue(const std::string& base, std::string_view text) {
  Rescue r;
  r.size = text.size();
  const int fd = create_rescue_file(base, r.path);  // 1.
  if (fd < 0) {
    r.error = std::strerror(errno);
    return r;
  }
  write_all(fd, text, r.written, r.error);                                  // 2.
  if (::fsync(fd) != 0 && r.error.empty()) r.error = std::strerror(errno);  // 3.
  if (::close(fd) != 0 && r.error.empty()) r.error = std::strerror(errno);
  if (r.written == 0 && !r.error.empty()) ::unlink(r.path.c_str());
  sync_directory(directory_of(r.path));
  return r;
}

}  // namespace

std::string text_as_saved(const editor::Editor& ed) {
  std::string bytes;
  const editor::LineNode* end = ed.end_node;
  if (end == nullptr) return bytes;
  const editor::LineNode* n = end->next ? end->next : end;
  std::size_t count = 0;
  do {
    bytes += n->text.view();
    bytes += "\r\n";
    n = n->next;
  } while (n != nullptr && n != end && ++count < kMaxNodes);
  return bytes;
}

RescueBase rescue_base(const editor::Editor& ed, const platform::Dos& dos,
                       const std::string& working_directory) {
  const std::string dos_path = edited_spec(ed);
  const std::string name = dos_name(dos_path);
  if (name.empty()) return {working_directory + "/" + kNoName, false};
  const std::optional<std::string> host = dos.host_path(dos_path);
  if (host) return {*host, true};
  return {working_directory + "/" + lower_case(name), false};
}

// Beside the edited file first; where no file can be made there, in the working directory.
Rescue rescue_text(const editor::Editor& ed, const platform::Dos& dos,
                   const std::string& working_directory) {
  const std::string text = text_as_saved(ed);
  const RescueBase base = rescue_base(ed, dos, working_directory);
  Rescue r = write_rescue(base.path, text);
  if (base.beside && r.written == 0 && !r.complete() &&
      directory_of(base.path) != working_directory)
    r = write_rescue(working_directory + "/" + name_of(base.path), text);
  return r;
}

std::string rescue_report(int signal, const Rescue& rescue) {
  const std::string stopped = "edit: stopped by " + std::string(signal == SIGHUP    ? "SIGHUP"
                                                                : signal == SIGTERM ? "SIGTERM"
                                                                : signal == SIGINT  ? "Ctrl-Break"
                                                                                    : "a signal");
  if (rescue.complete()) return stopped + "; the changed text is saved in " + rescue.path;
  if (rescue.written > 0)
    return stopped + "; only " + std::to_string(rescue.written) + " of " +
           std::to_string(rescue.size) + " bytes of the changed text are saved in " + rescue.path +
           ": " + rescue.error;
  return stopped + "; the changed text could not be saved: " + rescue.path + ": " + rescue.error;
}

}  // namespace host
