#include "platform/posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {
constexpr int kMaxSuffix = 999;
}  // namespace

std::size_t write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = 0;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int create_new_file(const std::string& base, std::string_view suffix, mode_t mode,
                    std::string& path) {
  for (int n = 0; n <= kMaxSuffix; ++n) {
    path = base;
    path += suffix;
    if (n > 0) {
      path += '.';
      path += std::to_string(n);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home);
  return std::nullopt;
}

std::vector<std::string> fallback_folders(const std::string& start_folder) {
  std::vector<std::string> folders{start_folder};
  const std::optional<std::string> home = home_folder();
  if (home && *home != start_folder) folders.push_back(*home);
  return folders;
}

std::vector<std::string> folders_for(const std::string& path,
                                     const std::vector<std::string>& fallback_folders) {
  std::vector<std::string> folders;
  if (path.find('/') != std::string::npos) folders.push_back(directory_of(path));
  for (const std::string& f : fallback_folders)
    if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  return folders;
}

}  // namespace platform
