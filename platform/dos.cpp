#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "platform/file_replace.h"
#include "platform/machine.h"
#include "platform/name_aliases.h"
#include "platform/posix_files.h"
#include "platform/quoted_name.h"

namespace platform {

namespace {

// Handles 0 to 2 are the console, 3 and 4 belong to devices this machine does not have.
constexpr int kFirstFileHandle = 5;
constexpr int kHandleCount = kFirstFileHandle + 15;  // at most 15 files open at once
constexpr std::uint8_t kBreakExitCode = 35;
constexpr int kMaxLinkHops = 32;

namespace err {
constexpr std::uint16_t kFileNotFound = 2, kPathNotFound = 3, kTooManyFiles = 4, kAccessDenied = 5,
                        kInvalidHandle = 6, kInvalidAccess = 12, kInvalidDrive = 15,
                        kWriteFault = 29, kReadFault = 30;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_case(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

int drive_index(char letter) {
  char c = upper(letter);
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file a chain of symbolic links ends at (path itself when it is no link, also when it
// does not exist); nothing for a loop.
std::optional<std::string> follow_links(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size) + 256, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target : directory_of(path) + "/" + target;
  }
  return std::nullopt;
}

// All the bytes of a file; nothing when it cannot be read.
std::optional<std::string> read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char block[65536];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (n < 0) return std::nullopt;
  return bytes;
}

std::uint16_t open_error(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:  // a FIFO without a reader, a device that is not there: no file either
      return err::kFileNotFound;
    case ENOTDIR:
      return err::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    default:
      return err::kAccessDenied;
  }
}

// Whether the file's permission bits allow the access, checked by the bits themselves so a
// read-only file stays read-only for every user (as the DOS attribute does), then by access().
bool permits(const std::string& path, OpenMode mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;  // let open() report it
  bool reads = mode != OpenMode::write, writes = mode != OpenMode::read;
  if (reads && ((st.st_mode & 0444) == 0 || ::access(path.c_str(), R_OK) != 0)) return false;
  if (writes && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) return false;
  return true;
}

}  // namespace

struct Dos::OpenFile {
  int fd = -1;  // an opened file
  OpenMode mode = OpenMode::read;
  std::unique_ptr<FileReplacement> created;  // a created file: its new content until close
  bool failed = false;                       // a write failed: close reports it
  // A file opened for reading only is read from the host in large blocks; the program's reads
  // (512 bytes at a time for a text file) are served from here.
  std::vector<std::uint8_t> ahead;
  std::size_t ahead_at = 0;  // the next byte of ahead to give
  bool whole = false;        // ahead holds the rest of the file: nothing more to read
  bool line_feeds = false;   // a Linux file streamed: each LF read is given as CR LF
  // Without --unix, what the blocks read showed of the file's line ends (host_path as read).
  LineEndWatch line_ends;
  std::string host_path;
  // A created file written in another text form, or over a file read in this run: the
  // program's bytes are held here and given to the host as a whole when the file is closed.
  TextForm form;
  bool hold = false;
  std::string held;
};

namespace {
constexpr std::size_t kReadAheadBytes = 32 * 1024;
}  // namespace

// A resolved DOS path: the host directory it leads to and the name in it.
struct Dos::Resolved {
  std::uint16_t error = 0;
  int drive = 0;
  std::string directory;               // host path of the directory
  std::vector<std::string> dos_parts;  // the directory's components below the root, upper case
  std::string path;                    // host path of the name (the directory without one)
  std::string name;                    // the name part as given
  bool no_name = false;                // the path ends in a separator (or at the drive)
  bool dot_name = false;               // the name is "." or "..": the directory itself
  bool exists = false;                 // the name is an existing entry
  bool is_directory = false;           // ... and a directory (also for no name or a dot)
  // The names resolved on the way (folders, then the name when it exists), to be pinned once
  // a file is opened or created through them.
  std::vector<NamePin> pins;

  static Resolved failed(std::uint16_t code) {
    Resolved r;
    r.error = code;
    return r;
  }
};

Dos::Dos(Machine& machine) : machine_(machine), files_(kHandleCount) {}

Dos::~Dos() {
  abandon_files();
}

// --- set-up by the host

bool Dos::mount(char letter, const std::string& host_directory) {
  int d = drive_index(letter);
  if (d < 0 || !is_directory(host_directory)) return false;
  char* real = ::realpath(host_directory.c_str(), nullptr);
  drives_[d] = real ? std::string(real) : host_directory;
  std::free(real);
  current_dirs_[d].clear();
  return true;
}

void Dos::unmount(char letter) {
  int d = drive_index(letter);
  if (d < 0) return;
  drives_[d].reset();
  current_dirs_[d].clear();
}

bool Dos::is_mounted(char letter) const {
  int d = drive_index(letter);
  return d >= 0 && drives_[d].has_value();
}

std::optional<std::string> Dos::host_directory(char letter) const {
  int d = drive_index(letter);
  if (d < 0) return std::nullopt;
  return drives_[d];
}

bool Dos::set_current(std::string_view drive_and_path) {
  Resolved r = resolve(drive_and_path);
  if (r.error || !r.is_directory) return false;
  if (!r.no_name && !r.dot_name) r.dos_parts.push_back(upper_case(r.name));
  std::string joined;
  for (const auto& part : r.dos_parts) joined += (joined.empty() ? "" : "\\") + part;
  current_drive_ = static_cast<std::uint8_t>(r.drive);
  current_dirs_[r.drive] = joined;
  return true;
}

void Dos::set_command_tail(std::string_view tail) {
  command_tail_ = tail.substr(0, 127);
}

std::string Dos::give_name(std::string_view dos_folder, const std::string& host_name) {
  Resolved r = resolve(dos_folder);
  if (r.error || !r.is_directory) return "";
  if (!r.no_name && !r.dot_name) r.directory = r.path;  // "C:\SUB" names the folder SUB
  for (const NamePin& p : r.pins) names_.pin(p);
  const std::string dos_name = names_.dos_name(r.directory, host_name);
  names_.pin(r.directory, dos_name, host_name);
  return dos_name;
}

std::optional<std::string> Dos::host_path(std::string_view dos_path) const {
  Resolved r = resolve(dos_path);
  if (r.error) return std::nullopt;
  return r.path;
}

std::string Dos::host_name(std::string_view dos_path) const {
  Resolved r = resolve(dos_path);
  if (!r.error) return r.no_name || r.dot_name ? "" : r.path;
  std::size_t cut = dos_path.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name == "" ? "" : lower_case(name);
}

// Path resolution, one component at a time:
// 1. An optional drive letter and colon; the drive must be mounted.
// 2. A leading separator starts at the drive's root, else at its current directory.
// 3. Every component but the last must name a directory ("." stays, ".." stops at the root);
//    an empty component in the middle, or one holding a NUL, names nothing.
// 4. The last component is the name: the entry it names (a name pinned in this run, an entry of
//    any case, an alias; see NameTable::find), else a new lower-case name.
Dos::Resolved Dos::resolve(std::string_view path) const {
  Resolved r;
  r.drive = current_drive_;
  if (path.size() >= 2 && path[1] == ':') {
    r.drive = drive_index(path[0]);
    if (r.drive < 0) return Resolved::failed(err::kInvalidDrive);
    path.remove_prefix(2);
  }
  if (!drives_[r.drive]) return Resolved::failed(err::kInvalidDrive);
  const std::string& root = *drives_[r.drive];
  std::vector<std::string> host_parts;
  auto directory = [&] {
    std::string dir = root;
    for (const auto& part : host_parts) dir += "/" + part;
    return dir;
  };
  // Moves into component part; false when it names no directory.
  auto enter = [&](std::string_view part) {
    if (part == ".") return true;
    if (part == "..") {
      if (!host_parts.empty()) {
        host_parts.pop_back();
        r.dos_parts.pop_back();
      }
      return true;
    }
    if (part.empty() || part.find('\0') != std::string_view::npos) return false;
    auto found = names_.find(directory(), part);
    if (!found || !is_directory(directory() + "/" + *found)) return false;
    r.pins.push_back({directory(), *found});
    host_parts.push_back(*found);
    r.dos_parts.push_back(upper_case(part));
    return true;
  };

  bool absolute = !path.empty() && is_separator(path.front());
  if (!absolute) {
    std::string_view current = current_dirs_[r.drive];
    for (std::size_t start = 0; !current.empty() && start <= current.size();) {
      std::size_t end = std::min(current.find('\\', start), current.size());
      if (!enter(current.substr(start, end - start))) return Resolved::failed(err::kPathNotFound);
      start = end + 1;
    }
  } else {
    path.remove_prefix(1);
  }
  for (;;) {
    std::size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end == path.size()) break;  // what is left is the name
    if (!enter(path.substr(0, end))) return Resolved::failed(err::kPathNotFound);
    path.remove_prefix(end + 1);
  }

  // A DOS name has no trailing dot: "README." is the file README without an extension.
  if (path != "." && path != "..")
    while (!path.empty() && path.back() == '.') path.remove_suffix(1);
  r.name = std::string(path);
  r.no_name = path.empty();
  r.dot_name = path == "." || path == "..";
  if (r.dot_name) enter(path);
  r.directory = directory();
  r.path = r.directory;
  if (r.no_name || r.dot_name) {
    r.exists = r.is_directory = true;
    return r;
  }
  if (path.find('\0') != std::string_view::npos) return Resolved::failed(err::kPathNotFound);
  auto found = names_.find(r.directory, path);
  r.path = r.directory + "/" + (found ? *found : lower_case(path));
  struct stat st;
  r.exists = found && ::lstat(r.path.c_str(), &st) == 0;  // a pinned name may be gone
  r.is_directory = r.exists && is_directory(r.path);
  r.pins.push_back({r.directory, name_of(r.path)});
  return r;
}

// --- DOS functions

std::uint8_t Dos::current_drive() {
  check_break();
  return current_drive_;
}

std::uint16_t Dos::current_directory(std::uint8_t drive, std::string& path) {
  check_break();
  int d = drive == 0 ? current_drive_ : drive - 1;
  if (d >= 26 || !drives_[d]) return err::kInvalidDrive;
  path = current_dirs_[d];
  return 0;
}

Dos::OpenFile* Dos::file(std::uint16_t handle) const {
  return handle < files_.size() ? files_[handle].get() : nullptr;
}

int Dos::free_handle() const {
  for (int h = kFirstFileHandle; h < kHandleCount; ++h)
    if (!files_[h]) return h;
  return -1;
}

// Opening never blocks (O_NONBLOCK) and takes only regular files: a FIFO, device or socket
// is not found, as DOS sees no such files.
std::uint16_t Dos::open(std::string_view path, OpenMode mode, std::uint16_t& handle) {
  check_break();
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (static_cast<unsigned>(mode) > 2) return err::kInvalidAccess;
  Resolved r = resolve(path);
  if (r.error) return r.error;
  if (r.no_name) return err::kPathNotFound;  // "X:\DIR\"
  if (r.is_directory) return err::kAccessDenied;
  if (!r.exists) {
    if (auto target = follow_links(r.path)) seen_[*target] = SeenFile{};
    return err::kFileNotFound;
  }
  if (!permits(r.path, mode)) return err::kAccessDenied;
  int h = free_handle();
  if (h < 0) return err::kTooManyFiles;
  int fd =
      ::open(r.path.c_str(), kFlags[static_cast<int>(mode)] | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return open_error(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return err::kFileNotFound;
  }
  for (const NamePin& p : r.pins) names_.pin(p);
  files_[h] = std::make_unique<OpenFile>();
  files_[h]->fd = fd;
  files_[h]->mode = mode;
  if (mode == OpenMode::read) {
    std::string host_path = follow_links(r.path).value_or(r.path);
    seen_[host_path] =
        SeenFile{true, st.st_dev, st.st_ino, st.st_size,
                 std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
    if (host_text_.unix_text())
      take_whole(*files_[h], host_path);
    else
      files_[h]->host_path = std::move(host_path);
  }
  handle = static_cast<std::uint16_t>(h);
  return 0;
}

// Creating a file for writing:
// 1. The name must be given and must not be a directory (5); a symbolic link leads to the
//    file it names, which is the one replaced.
// 2. An existing file must be a regular file that may be read and written (else 5): one that
//    could not be read was never shown to the program, which must not wipe it unseen.
// 3. The new content goes to a FileReplacement, committed by close: by rename where that
//    keeps the file as it is, else in place once the old bytes are safe.
std::uint16_t Dos::create(std::string_view path, std::uint16_t& handle) {
  check_break();
  Resolved r = resolve(path);
  if (r.error) return r.error;
  if (r.no_name) return err::kPathNotFound;       // "X:\DIR\"
  if (r.is_directory) return err::kAccessDenied;  // also "X:\DIR\." and ".."
  int h = free_handle();
  if (h < 0) return err::kTooManyFiles;
  auto target = follow_links(r.path);
  if (!target) return err::kAccessDenied;
  struct stat st;
  const bool exists = ::stat(target->c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || !permits(*target, OpenMode::read_write)))
    return err::kAccessDenied;
  auto file = std::make_unique<OpenFile>();
  file->mode = OpenMode::write;
  if (int error = FileReplacement::start(*target, fallback_folders_, file->created))
    return error == ENOENT ? err::kPathNotFound : open_error(error);
  file->form = host_text_.for_create(*target, exists);
  file->hold = host_text_.holds_writes(*target, file->form);
  for (const NamePin& p : r.pins) names_.pin(p);
  files_[h] = std::move(file);
  handle = static_cast<std::uint16_t>(h);
  return 0;
}

// Translating, a file opened for reading is first scanned to its end (StreamScan): most text
// files can then be streamed as --dos streams them, with no copy of them kept. Any other file
// is taken whole when it is small enough, so that its text form is decided on all of it and
// its translation served from memory; else it is streamed as it is. Not translating (--dos),
// it is streamed as it is, its line ends watched for the host's hint.
void Dos::take_whole(OpenFile& f, const std::string& host_path) {
  if (const std::optional<TextForm> form = scan_for_stream(f)) {
    host_text_.on_streamed(host_path, *form);
    f.line_feeds = form->lf_line_ends;
    return;
  }
  const std::optional<std::string> bytes = read_up_to(f.fd, kWholeFileLimit);
  if (!bytes || bytes->size() > kWholeFileLimit) {
    host_text_.on_streamed(host_path);
    (void)::lseek(f.fd, 0, SEEK_SET);
    return;
  }
  const std::string text = host_text_.on_read(host_path, std::move(*bytes));
  f.ahead.assign(text.begin(), text.end());
  f.whole = true;
}

// Reads the file to its end (at most kWholeFileLimit) through its read-ahead block, and
// rewinds it: the form to stream it in, or nothing when it must be taken whole.
std::optional<TextForm> Dos::scan_for_stream(OpenFile& f) {
  StreamScan scan;
  std::size_t total = 0;
  bool to_the_end = false;
  f.ahead.resize(kReadAheadBytes);
  while (!scan.failed() && total <= kWholeFileLimit) {
    const ssize_t n = ::read(f.fd, f.ahead.data(), f.ahead.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      to_the_end = n == 0;  // a read error: the whole read tries again and decides
      break;
    }
    total += static_cast<std::size_t>(n);
    scan.see({reinterpret_cast<const char*>(f.ahead.data()), static_cast<std::size_t>(n)});
  }
  f.ahead.clear();
  if (::lseek(f.fd, 0, SEEK_SET) != 0 || !to_the_end) return std::nullopt;
  return scan.streamed_form();
}

std::uint16_t Dos::read(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t size,
                        std::uint16_t& count) {
  check_break();
  count = 0;
  if (handle < 3) return read_console(buffer, size, count);
  OpenFile* f = file(handle);
  if (!f) return err::kInvalidHandle;
  if (f->mode == OpenMode::write) return err::kAccessDenied;
  while (count < size) {
    if (f->mode == OpenMode::read) {
      if (f->ahead_at == f->ahead.size()) {
        if (f->whole) break;
        f->ahead.resize(kReadAheadBytes);
        f->ahead_at = 0;
        // A Linux file is read into the upper half, from where each LF is given as CR LF.
        const std::size_t from = f->line_feeds ? kReadAheadBytes / 2 : 0;
        ssize_t n;
        do n = ::read(f->fd, f->ahead.data() + from, f->ahead.size() - from);
        while (n < 0 && errno == EINTR);
        if (n > 0 && f->line_feeds)
          n = static_cast<ssize_t>(
              add_carriage_returns(f->ahead.data(), from, static_cast<std::size_t>(n)));
        f->ahead.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n < 0) return err::kReadFault;
        if (n == 0) break;
        if (!f->host_path.empty())
          f->line_ends.see({reinterpret_cast<const char*>(f->ahead.data()), f->ahead.size()});
      }
      const std::size_t n = std::min<std::size_t>(size - count, f->ahead.size() - f->ahead_at);
      std::memcpy(buffer + count, f->ahead.data() + f->ahead_at, n);
      f->ahead_at += n;
      count = static_cast<std::uint16_t>(count + n);
      continue;
    }
    ssize_t n = ::read(f->fd, buffer + count, size - count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err::kReadFault;
    if (n == 0) break;
    count = static_cast<std::uint16_t>(count + n);
  }
  return 0;
}

// Console input on handles 0 to 2: one line typed at the keyboard and echoed, Backspace
// taking back the last character, ended by Enter and delivered with 13 10. Keys that would
// leave no room for the line end ring the bell.
std::uint16_t Dos::read_console(std::uint8_t* buffer, std::uint16_t size, std::uint16_t& count) {
  RomConsole& rom = machine_.rom();
  for (;;) {
    std::uint8_t key = machine_.keyboard().take_waiting();
    if (key == 13) {
      for (std::uint8_t end : {13, 10}) {
        rom.rom_put_char(end);
        if (count < size) buffer[count++] = end;
      }
      return 0;
    }
    if (key == 8) {
      if (count == 0) continue;
      --count;
      for (std::uint8_t b : {8, 32, 8}) rom.rom_put_char(b);
    } else if (count + 3 <= size) {
      buffer[count++] = key;
      rom.rom_put_char(key);
    } else {
      rom.rom_put_char(7);
    }
  }
}

// A write that stops short returns 0 with the bytes written (a full disk, as DOS reports
// it); one that writes nothing at all is a write fault. Either way the file is marked failed,
// so that closing a created file keeps the old one. A write of 0 bytes sets the file's end
// at the current position.
std::uint16_t Dos::write(std::uint16_t handle, const std::uint8_t* buffer, std::uint16_t size,
                         std::uint16_t& count) {
  check_break();
  count = 0;
  if (handle < 3) {
    for (std::uint16_t i = 0; i < size; ++i) machine_.rom().rom_put_char(buffer[i]);
    count = size;
    return 0;
  }
  OpenFile* f = file(handle);
  if (!f) return err::kInvalidHandle;
  if (f->mode == OpenMode::read) return err::kAccessDenied;
  if (f->created && f->hold) {
    f->held.append(buffer, buffer + size);
    count = size;
    return 0;
  }
  if (f->created) {
    // A created file only grows, so a write of nothing leaves it as it is.
    count = static_cast<std::uint16_t>(f->created->write(buffer, size));
    if (count < size) f->failed = true;
    return count < size && count == 0 ? err::kWriteFault : 0;
  }
  if (size == 0) {
    off_t here = ::lseek(f->fd, 0, SEEK_CUR);
    if (here >= 0 && ::ftruncate(f->fd, here) == 0) return 0;
    f->failed = true;
    return err::kWriteFault;
  }
  count = static_cast<std::uint16_t>(write_all(f->fd, buffer, size));
  if (count == size) return 0;
  f->failed = true;
  return count > 0 ? 0 : err::kWriteFault;
}

// Closing commits a created file (FileReplacement): any failure, or an earlier failed write,
// keeps the old content and reports 29. A copy of the old bytes that could not be put back
// is named in a notice for the host. An opened file is flushed to disk and closed.
std::uint16_t Dos::close(std::uint16_t handle) {
  check_break();
  if (handle < 3) return 0;
  if (!file(handle)) return err::kInvalidHandle;
  std::unique_ptr<OpenFile> f = std::move(files_[handle]);
  if (f->created) {
    if (f->hold && !f->failed) {
      const std::string text = host_text_.host_bytes_of(f->created->target(), f->held, f->form);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
      f->failed = f->created->write(bytes, text.size()) < text.size();
    }
    const std::string& target = f->created->target();
    std::string changed;  // a version saved by someone else since it was read, kept aside
    if (!f->failed && !keep_changed_version(target, changed)) f->failed = true;
    const bool ok = !f->failed && f->created->commit() == 0;
    if (ok && seen_.contains(target)) seen_[target] = seen_now(target);
    if (ok && !changed.empty())
      notices_.push_back(
          quoted_name(target) + " was changed on disk since it was read; that version is kept in " +
          quoted_name(changed) + " and " + quoted_name(target) + " holds the text saved");
    if (!ok && !changed.empty()) ::unlink(changed.c_str());  // the file still has that version
    if (!f->created->kept_copy().empty())
      notices_.push_back("a failed save could not put back the old bytes of " +
                         quoted_name(f->created->target()) + "; they are in " +
                         quoted_name(f->created->kept_copy()));
    return ok ? 0 : err::kWriteFault;
  }
  if (!f->host_path.empty()) host_text_.on_plain_read(f->host_path, f->line_ends);
  bool writes = f->mode != OpenMode::read;
  bool ok = !f->failed && (!writes || ::fsync(f->fd) == 0);
  ok = ::close(f->fd) == 0 && ok;
  return ok || !writes ? 0 : err::kWriteFault;
}

Dos::SeenFile Dos::seen_now(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return SeenFile{};
  return SeenFile{true, st.st_dev, st.st_ino, st.st_size,
                  std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

TextForm Dos::save_form(const std::string& host_path) const {
  struct stat st;
  return host_text_.for_create(host_path, ::stat(host_path.c_str(), &st) == 0);
}

// When target was read (or found missing) in this run and is not as it was then, its bytes
// now are copied to a new file: beside it, else in the fallback folders. copy names it. False
// when the save must not go on: the first save over that version, or one of which no copy
// could be made whole (copy is then "").
bool Dos::keep_changed_version(const std::string& target, std::string& copy) {
  copy.clear();
  const auto seen = seen_.find(target);
  if (seen == seen_.end()) return true;
  const SeenFile now = seen_now(target);
  if (!now.exists || now == seen->second) return true;  // unchanged, or gone: nothing to keep
  // The first save over another program's version is refused: that version stays in place and
  // the program says the write failed. Saved again while the file is still as it was then, ours
  // replaces it, and theirs is kept as a copy.
  const auto refused = refused_.find(target);
  if (refused == refused_.end() || !(refused->second == now)) {
    refused_[target] = now;
    notices_.push_back(
        quoted_name(target) +
        " was changed on disk since it was read: the save was refused and that " +
        "version left in place (save again to replace it; it is then kept as a copy)");
    return false;
  }
  const std::optional<std::string> bytes = read_whole(target);
  std::string failures;
  for (const std::string& folder : folders_for(target, fallback_folders_)) {
    if (!bytes) break;
    std::string path;
    const int fd = create_new_file(folder, "", name_of(target), ".other", 0600, path);
    if (fd < 0) continue;
    bool whole = write_all(fd, bytes->data(), bytes->size()) == bytes->size();
    whole = ::fsync(fd) == 0 && whole;
    whole = ::close(fd) == 0 && whole;
    if (whole) {
      sync_directory(folder);
      copy = path;
      return true;
    }
    ::unlink(path.c_str());
  }
  notices_.push_back(quoted_name(target) +
                     " was changed on disk since it was read, and no copy of that " +
                     "version could be made: it was not saved over");
  return false;
}

std::uint8_t Dos::console_input() {
  check_break();
  return machine_.keyboard().take_waiting();
}

void Dos::console_output(std::uint8_t byte) {
  check_break();
  machine_.rom().rom_put_char(byte);
}

TimeOfDay Dos::get_time() {
  check_break();
  return machine_.host().time_of_day();
}

std::uint8_t Dos::get_break_state() {
  check_break();
  return break_state_;
}

void Dos::set_break_state(std::uint8_t state) {
  check_break();
  break_state_ = state;
}

InterruptHandler Dos::get_vector(std::uint8_t number) {
  check_break();
  return vectors_[number];
}

void Dos::set_vector(std::uint8_t number, InterruptHandler handler) {
  check_break();
  vectors_[number] = handler;
}

// Ending the process closes its files; a created file not yet closed is dropped, so the old
// file stays as it was.
void Dos::terminate(std::uint8_t exit_code) {
  abandon_files();
  throw ProcessExit{exit_code};
}

void Dos::check_break() {
  // A call made while the stack unwinds (a file closed by its owner's destructor as the program
  // ends) must not end the program a second time.
  if (std::uncaught_exceptions() > 0) return;
  machine_.host().poll_events(machine_);
  if (!machine_.take_break()) return;
  InterruptHandler handler = vectors_[0x23];
  if (handler.fn)
    handler.fn(handler.context);
  else
    terminate(kBreakExitCode);
}

void Dos::abandon_files() {
  for (auto& f : files_) {
    if (!f) continue;
    if (f->fd >= 0) ::close(f->fd);
    f.reset();  // a created file's replacement drops the new content
  }
}

}  // namespace platform
