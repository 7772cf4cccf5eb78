#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "platform/posix_files.h"

namespace platform {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask
constexpr mode_t kCopyMode = 0600;
constexpr std::size_t kCopyBlock = 64 * 1024;

int error_or(int fallback) {
  return errno != 0 ? errno : fallback;
}

// Writes size bytes at offset; false with errno set (ENOSPC when nothing could be written).
bool pwrite_all(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Copies the first size bytes of from to the start of to; false with errno set, also when
// from holds fewer bytes (EIO).
bool copy_bytes(int from, int to, off_t size) {
  std::array<std::uint8_t, kCopyBlock> block;
  for (off_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - at, kCopyBlock));
    const ssize_t n = ::pread(from, block.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0 || !pwrite_all(to, block.data(), static_cast<std::size_t>(n), at)) return false;
    at += n;
  }
  return true;
}

// Whether the file has extended attributes a new file would not get: access control lists,
// user attributes. Security labels are left out: the folder gives a new file its own.
bool has_own_attributes(const std::string& path) {
  std::array<char, 4096> names;
  const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
  if (size < 0) return errno == ERANGE;  // more than fit: some are ours to keep
  for (ssize_t at = 0; at < size;) {
    const std::string_view name(names.data() + at);
    if (!name.starts_with("security.")) return true;
    at += static_cast<ssize_t>(name.size()) + 1;
  }
  return false;
}

// Whether a rename would change the file even before its owner is known: other names for the
// same file, set-id bits (a new file never gets them from us) or attributes of its own.
bool rename_would_change(const std::string& path, const struct stat& st) {
  return st.st_nlink > 1 || (st.st_mode & (S_ISUID | S_ISGID)) != 0 || has_own_attributes(path);
}

// Whether the process of a temporary file is gone (this one has not replaced anything yet).
bool process_gone(pid_t pid) {
  return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

// The number after ".edit-" in suffix (".edit-PID" or ".edit-PID.N"), or 0.
pid_t pid_of(std::string_view suffix) {
  constexpr std::string_view kMark = ".edit-";
  if (!suffix.starts_with(kMark)) return 0;
  pid_t pid = 0;
  for (char c : suffix.substr(kMark.size())) {
    if (c == '.') break;
    if (c < '0' || c > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Whether suffix is base or one of the numbered forms create_new_file gives it.
bool is_numbered(std::string_view suffix, std::string_view base) {
  if (!suffix.starts_with(base) || suffix.size() > base.size() + 4) return false;
  for (int n = 0; n <= kMaxHelperNumber; ++n)
    if (suffix == numbered_suffix(base, n)) return true;
  return false;
}

// Whether entry is a helper file of name: prefix + the name (cut as helper_path cuts it) +
// a suffix that begins with mark. That suffix goes to found.
bool is_helper_of(std::string_view entry, std::string_view prefix, std::string_view name,
                  std::string_view mark, std::size_t limit, std::string& found) {
  const std::size_t at = entry.rfind(mark);
  if (at == std::string_view::npos || !entry.starts_with(prefix)) return false;
  found = std::string(entry.substr(at));
  return helper_name(prefix, name, found, limit) == entry;
}

// Whether the two files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
  const int fa = ::open(a.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  const int fb = ::open(b.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat sa, sb;
  bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 &&
              S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
  std::array<std::uint8_t, kCopyBlock> ba, bb;
  for (off_t at = 0; same && at < sa.st_size;) {
    const ssize_t n = ::pread(fa, ba.data(), ba.size(), at);
    same = n > 0 && ::pread(fb, bb.data(), static_cast<std::size_t>(n), at) == n &&
           std::equal(ba.begin(), ba.begin() + n, bb.begin());
    at += n;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// The names in folder, or none when it cannot be read.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

}  // namespace

std::string temp_suffix(pid_t pid) {
  return ".edit-" + std::to_string(pid);
}

std::vector<std::string> unfinished_saves(const std::string& path,
                                          const std::vector<std::string>& fallback_folders) {
  const std::string name = name_of(path);
  const std::string own = directory_of(path);
  std::vector<std::string> copies;
  for (const std::string& folder : folders_for(path, fallback_folders)) {
    const bool beside = folder == own;
    const std::size_t limit = name_limit(folder);
    for (const std::string& entry : names_in(folder)) {
      const std::string at = folder + "/" + entry;
      std::string suffix;
      if (beside && is_helper_of(entry, kTempPrefix, name, ".edit-", limit, suffix)) {
        const pid_t pid = pid_of(suffix);
        if (pid > 0 && is_numbered(suffix, temp_suffix(pid)) && process_gone(pid))
          ::unlink(at.c_str());
      } else if (is_helper_of(entry, "", name, kCopySuffix, limit, suffix) &&
                 is_numbered(suffix, kCopySuffix)) {
        if (!same_bytes(at, path))
          copies.push_back(at);
        else if (beside)
          ::unlink(at.c_str());
      }
    }
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

int FileReplacement::start(const std::string& path,
                           const std::vector<std::string>& fallback_folders,
                           std::unique_ptr<FileReplacement>& out) {
  struct stat old;
  if (::stat(path.c_str(), &old) != 0)
    return errno == ENOENT ? start_renamed(path, nullptr, fallback_folders, out) : errno;
  if (!S_ISREG(old.st_mode)) return EACCES;
  if (!rename_would_change(path, old) && start_renamed(path, &old, fallback_folders, out) == 0)
    return 0;
  return start_in_place(path, old, fallback_folders, out);
}

// A temporary file beside path (hidden, named for it and this process). For an existing
// file it gets the old permission bits and must have the old owner and group, else it is
// removed again and the result is EPERM.
int FileReplacement::start_renamed(const std::string& path, const struct stat* old,
                                   const std::vector<std::string>& fallback_folders,
                                   std::unique_ptr<FileReplacement>& out) {
  std::string temp;
  const int fd =
      create_new_file(directory_of(path), kTempPrefix, name_of(path), temp_suffix(::getpid()),
                      old ? (old->st_mode & 0777) : kNewFileMode, temp);
  if (fd < 0) return errno;
  struct stat made;
  bool same = !old || (::fchmod(fd, old->st_mode & 0777) == 0 && ::fstat(fd, &made) == 0 &&
                       made.st_uid == old->st_uid && made.st_gid == old->st_gid);
  if (!same) {
    ::close(fd);
    ::unlink(temp.c_str());
    return EPERM;
  }
  out.reset(new FileReplacement);
  out->target_ = path;
  out->fd_ = fd;
  out->temp_ = temp;
  out->existed_ = old != nullptr;
  if (old) out->old_ = *old;
  out->fallback_folders_ = fallback_folders;
  return 0;
}

int FileReplacement::start_in_place(const std::string& path, const struct stat& old,
                                    const std::vector<std::string>& fallback_folders,
                                    std::unique_ptr<FileReplacement>& out) {
  std::unique_ptr<FileReplacement> r(new FileReplacement);
  r->target_ = path;
  r->old_ = old;
  if (const int error = r->open_in_place(fallback_folders)) return error;  // r closes the file
  out = std::move(r);
  return 0;
}

// The target opened for writing in place (it must still be the file old_ describes) and its
// old bytes copied.
int FileReplacement::open_in_place(const std::vector<std::string>& fallback_folders) {
  fd_ = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return errno;
  struct stat now;
  if (::fstat(fd_, &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != old_.st_ino ||
      now.st_dev != old_.st_dev)
    return EACCES;  // not the file looked at
  in_place_ = true;
  old_size_ = now.st_size;
  return keep_copy(folders_for(target_, fallback_folders));
}

// The copy of the old bytes, flushed to disk, in the first folder that takes it whole.
int FileReplacement::keep_copy(const std::vector<std::string>& folders) {
  int error = EACCES;
  for (const std::string& folder : folders) {
    errno = 0;
    copy_fd_ = create_new_file(folder, "", name_of(target_), kCopySuffix, kCopyMode, copy_);
    if (copy_fd_ >= 0 && copy_bytes(fd_, copy_fd_, old_size_) && ::fsync(copy_fd_) == 0) {
      sync_directory(folder);
      return 0;
    }
    error = error_or(EIO);
    drop_copy();
  }
  return error;
}

FileReplacement::~FileReplacement() {
  if (!finished_) abandon();
}

void FileReplacement::abandon() {
  finished_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  drop_copy();
}

void FileReplacement::drop_copy() {
  if (copy_fd_ < 0) return;
  ::close(copy_fd_);
  copy_fd_ = -1;
  ::unlink(copy_.c_str());
  sync_directory(directory_of(copy_));
}

std::size_t FileReplacement::write(const std::uint8_t* data, std::size_t size) {
  if (finished_ || failed_) {
    errno = failed_ ? failure_ : EBADF;
    return 0;
  }
  if (in_place_) {
    data_.insert(data_.end(), data, data + size);
    return size;
  }
  const std::size_t n = write_all(fd_, data, size);
  if (n < size) {
    failed_ = true;
    failure_ = error_or(ENOSPC);
    errno = failure_;
  }
  return n;
}

int FileReplacement::commit() {
  if (finished_) return EBADF;
  if (failed_) {
    abandon();
    return failure_;
  }
  const int error = in_place_ ? commit_in_place() : commit_renamed();
  finished_ = true;
  return error;
}

// Flush, rename over the target, close, flush the folder; any failure removes the temporary
// file. A file that takes no rename over it is written in place instead.
int FileReplacement::commit_renamed() {
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (error == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  if (existed_ && (error == EBUSY || error == EXDEV)) return commit_in_place_instead();
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) {
    ::unlink(temp_.c_str());
    return error;
  }
  sync_directory(directory_of(target_));
  return 0;
}

// The new bytes taken back from the temporary file, which goes; then the in-place way.
int FileReplacement::commit_in_place_instead() {
  struct stat st;
  int error = ::fstat(fd_, &st) == 0 ? 0 : errno;
  if (error == 0) {
    data_.resize(static_cast<std::size_t>(st.st_size));
    for (std::size_t at = 0; at < data_.size();) {
      const ssize_t n = ::pread(fd_, data_.data() + at, data_.size() - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = error_or(EIO);
        break;
      }
      at += static_cast<std::size_t>(n);
    }
  }
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
  if (error == 0) error = open_in_place(fallback_folders_);
  if (error != 0) {
    abandon();
    return error;
  }
  return commit_in_place();
}

// 1. Reserve the new size (a failure leaves the old bytes as they were).
// 2. Write the new bytes, cut the file to them, flush, close.
// 3. After a failure in 2, put the old bytes back.
// 4. Remove the copy, unless the old bytes could not be put back.
int FileReplacement::commit_in_place() {
  const off_t size = static_cast<off_t>(data_.size());
  int error = 0;
  if (size > old_size_ && ::fallocate(fd_, 0, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {  // 1. (where it is not supported the tail is written first)
    error = errno;
    struct stat st;
    if (::fstat(fd_, &st) == 0 && st.st_size != old_size_) (void)::ftruncate(fd_, old_size_);
    ::close(fd_);
    fd_ = -1;
  } else {
    error = write_in_place();  // 2.
    if (error != 0 && !restore()) {
      kept_copy_ = copy_;  // 3.
      ::close(copy_fd_);
      copy_fd_ = -1;
    }
  }
  drop_copy();  // 4.
  return error;
}

// The part beyond the old size first, where a full disk shows before an old byte is touched.
int FileReplacement::write_in_place() {
  const off_t size = static_cast<off_t>(data_.size());
  const std::uint8_t* bytes = data_.data();
  bool ok = size <= old_size_ || pwrite_all(fd_, bytes + old_size_,
                                            static_cast<std::size_t>(size - old_size_), old_size_);
  ok = ok && pwrite_all(fd_, bytes, static_cast<std::size_t>(std::min(size, old_size_)), 0);
  ok = ok && (size >= old_size_ || ::ftruncate(fd_, size) == 0);
  ok = ok && ::fsync(fd_) == 0;
  int error = ok ? 0 : error_or(EIO);
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  return error;
}

// The old bytes from the copy, the old size, flushed; false when any step fails.
bool FileReplacement::restore() {
  const int fd = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool ok =
      copy_bytes(copy_fd_, fd, old_size_) && ::ftruncate(fd, old_size_) == 0 && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace platform
