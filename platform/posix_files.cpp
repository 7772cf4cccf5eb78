/*
 * Wraps POSIX calls to write whole buffers, follow links, compare files and create helper files
 * under names that fit the folder. Creating one goes from the folder's name limit through trimming
 * the name to an exclusive open, with the next number tried after a collision. Comparing two paths
 * asks for inodes first and resolves links by hand only when neither path can be reached. No state
 * is kept between calls.
 */
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {

namespace {
constexpr std::size_t kDefaultNameLimit = 255;
// The only thing that ends a loop of links, since visited paths are not compared.
constexpr int kMaxLinkHops = 40;

// Whether byte starts a character of UTF-8 (is not one of its continuation bytes).
bool starts_character(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}
}  // namespace

std::size_t write_all(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // A short write just moves on: if 4 of 10 bytes go out, the next call asks for 6 from offset
    // 4.
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // write sets no errno when it returns 0, so a stale value is cleared here.
    if (n == 0) errno = 0;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The slash at index 0 is itself the folder: "/a" gives "/", while "a/b" gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> link_target(std::string path, std::vector<std::string>* through) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    // Recorded before the check, so the final path is in the list too, even when nothing exists
    // there.
    if (through) through->push_back(path);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // The slack covers file systems that report a size of 0 for a link; readlink adds no
    // terminator, so its count sets the length.
    std::string target(static_cast<std::size_t>(st.st_size) + 256, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the link's own folder: "../c" in "/a/b/link" becomes
    // "/a/b/../c".
    path = target.starts_with('/') ? target : directory_of(path) + "/" + target;
  }
  return std::nullopt;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool has_a = ::stat(a.c_str(), &sa) == 0;
  const bool has_b = ::stat(b.c_str(), &sb) == 0;
  if (has_a || has_b) return has_a && has_b && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A link to nowhere also fails stat, so it is followed to the place it points at before the two
  // places are compared.
  const std::optional<std::string> ta = link_target(a, nullptr);
  const std::optional<std::string> tb = link_target(b, nullptr);
  if (!ta || !tb) return false;
  std::error_code ea, eb;
  namespace fs = std::filesystem;
  const fs::path pa = fs::weakly_canonical(fs::absolute(*ta, ea), ea);
  const fs::path pb = fs::weakly_canonical(fs::absolute(*tb, eb), eb);
  return !ea && !eb && pa == pb;
}

void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  // A plain range test keeps the locale out of it and leaves UTF-8 bytes untouched.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string helper_name(std::string_view prefix, std::string_view name, std::string_view suffix,
                        std::size_t limit) {
  const std::size_t fixed = prefix.size() + suffix.size();
  std::size_t keep = name.size();
  if (fixed + keep > limit && fixed < limit) {
    // With limit 10 and a 4-byte suffix, "abcdeé.txt" may keep 6 bytes; byte 6 is the second half
    // of é, so the cut moves back to 5.
    keep = limit - fixed;
    while (keep > 0 && !starts_character(name[keep])) --keep;
  }
  std::string out(prefix);
  out += name.substr(0, keep);
  out += suffix;
  return out;
}

std::size_t name_limit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf returns -1 both on failure and for no fixed limit; both take the default.
  return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameLimit;
}

std::string helper_path(const std::string& folder, std::string_view prefix, std::string_view name,
                        std::string_view suffix) {
  return folder + "/" + helper_name(prefix, name, suffix, name_limit(folder));
}

std::string numbered_suffix(std::string_view suffix, int n) {
  std::string out(suffix);
  if (n > 0) out += "." + std::to_string(n);
  return out;
}

int create_new_file(const std::string& folder, std::string_view prefix, std::string_view name,
                    std::string_view suffix, mode_t mode, std::string& path) {
  const std::size_t limit = name_limit(folder);
  for (int n = 0; n <= kMaxHelperNumber; ++n) {
    // Formed anew for each number, because a longer suffix can leave less room for the name.
    path = folder + "/" + helper_name(prefix, name, numbered_suffix(suffix, n), limit);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a taken name is worth another number; other errors return at once with errno intact.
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
  // Folders are compared as text, so two spellings of one folder both stay.
  for (const std::string& f : fallback_folders)
    if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  return folders;
}

}  // namespace platform
