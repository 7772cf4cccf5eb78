/*
 * Turns video memory into text or a PNG picture, and writes such bytes to a path the user named.
 * write_dump follows the path's links and then chooses: a regular or new file goes through
 * FileReplacement, while a device, a pipe or anything reached through /dev or /proc is opened and
 * written directly. Only the direct way can wait for a reader, so only there is a stop signal
 * listened for; it comes back in DumpWrite's signal for the caller to act on.
 */
#include "host/screen_dump.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include "console/code_page.h"
#include "platform/file_replace.h"
#include "platform/posix_files.h"
#include "platform/quoted_name.h"
#include "platform/screen_geometry.h"

namespace host {

std::string screen_text(const platform::VideoMemory& video, const console::ScreenReader& reader) {
  console::ScreenCells cells;
  reader.decode_screen(video.planes(), cells);
  return console::screen_text(cells);
}

// Returns the file's bytes, or "" with libpng's message in error.
std::string png_file(const platform::VideoMemory& video, std::string& error) {
  const std::vector<std::uint8_t> pixels = screen_pixels(video);
  // Every scan line twice, so the picture keeps the screen's proportions.
  std::vector<std::uint8_t> doubled(pixels.size() * 2);
  for (int line = 0; line < kPictureLines; ++line)
    for (int copy = 0; copy < 2; ++copy)
      std::memcpy(&doubled[(2 * line + copy) * kPictureWidth], &pixels[line * kPictureWidth],
                  kPictureWidth);
  // Each pixel byte is an index into this table: colour 2 has its three components at bytes 6 to
  // 8.
  std::uint8_t colormap[8 * 3];
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) colormap[c * 3 + k] = kPalette[c][k];

  png_image image;
  // libpng's simplified API wants the structure zeroed, its opaque pointer above all, before the
  // version is set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kPictureWidth;
  image.height = 2 * kPictureLines;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 8;
  png_alloc_size_t size = 0;
  std::string file;
  // This first call only measures. The second one writes and sets size to the bytes used, to which
  // the string is then cut.
  bool ok =
      png_image_write_get_memory_size(image, size, 0, doubled.data(), kPictureWidth, colormap) != 0;
  if (ok) {
    file.resize(size);
    ok = png_image_write_to_memory(&image, file.data(), &size, 0, doubled.data(), kPictureWidth,
                                   colormap) != 0;
    file.resize(size);
  }
  if (!ok) {
    error = image.message;
    png_image_free(&image);
    return "";
  }
  return file;
}

namespace {

// The terminating signals a run holds blocked (to take them through a signal descriptor).
sigset_t blocked_stop_signals() {
  // With a null set, pthread_sigmask changes nothing and only reports the mask. Signals not
  // blocked are left out, since a signal descriptor does not stop their usual delivery.
  sigset_t blocked, stops;
  sigemptyset(&stops);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  for (int sig :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF})
    if (sigismember(&blocked, sig) == 1) sigaddset(&stops, sig);
  return stops;
}

// Writes all of bytes to fd, which does not block: while the reader takes nothing, waits for
// it or for a stop signal. 0, or the errno value; a signal taken goes to signal (EINTR).
int write_heard(int fd, std::string_view bytes, int& signal) {
  const sigset_t stops = blocked_stop_signals();
  int signals = -1;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n == 0 ? EIO : errno;
    // Made only at the first write that would block, and kept for later waits. Should it fail,
    // poll watches fd alone.
    if (signals < 0) signals = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    // revents start at 0, so after a poll broken off by EINTR no signal is read and the write is
    // simply tried again.
    pollfd waits[2] = {{fd, POLLOUT, 0}, {signals, POLLIN, 0}};
    if (::poll(waits, signals >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return errno;
    signalfd_siginfo info;
    if (signals >= 0 && (waits[1].revents & POLLIN) &&
        ::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      ::close(signals);
      // Reading the descriptor consumed the pending signal, so this number is the only trace of it
      // left.
      signal = static_cast<int>(info.ssi_signo);
      return EINTR;
    }
  }
  if (signals >= 0) ::close(signals);
  return 0;
}

// Whether path leads, itself or through its links, into /dev or /proc: a descriptor of this
// process or a device, written as it is.
bool is_special_path(const std::string& path) {
  std::vector<std::string> through;
  (void)platform::link_target(path, &through);
  // Every step counts, not just the end: a link to /dev/stdout is special even when standard
  // output is a regular file.
  for (const std::string& p : through)
    if (p.starts_with("/dev/") || p.starts_with("/proc/")) return true;
  return false;
}

std::string failure(const std::string& path, int error) {
  return platform::quoted_name(path) + ": " + std::strerror(error);
}

DumpWrite write_as_it_is(const std::string& path, std::string_view bytes, bool regular) {
  // O_TRUNC matters for a regular file reached through /dev or /proc: 10 new bytes over 50 old
  // ones would otherwise leave 40 behind. O_NOCTTY keeps a terminal from becoming the controlling
  // one.
  const int flags =
      O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    // O_NONBLOCK makes opening a FIFO without a reader fail at once instead of waiting for one.
    if (errno == ENXIO) return {platform::quoted_name(path) + ": a FIFO that no process reads", 0};
    return {failure(path, errno), 0};
  }
  DumpWrite result;
  int error = write_heard(fd, bytes, result.signal);
  if (::close(fd) != 0 && error == 0) error = errno;
  // Tested first, because write_heard also returns EINTR here and the signal's name says more.
  if (result.signal != 0)
    result.error = platform::quoted_name(path) + ": " + ::strsignal(result.signal) +
                   " while its reader was awaited";
  else if (error != 0)
    result.error = failure(path, error);
  return result;
}

}  // namespace

DumpWrite write_dump(const std::string& path, std::string_view bytes,
                     const std::vector<std::string>& fallback_folders) {
  const std::optional<std::string> target = platform::link_target(path, nullptr);
  if (!target) return {failure(path, ELOOP), 0};
  struct stat st;
  const bool exists = ::stat(target->c_str(), &st) == 0;
  // ENOENT is no fault: the file is yet to be made.
  if (!exists && errno != ENOENT) return {failure(path, errno), 0};
  if (is_special_path(path) || (exists && !S_ISREG(st.st_mode)))
    return write_as_it_is(path, bytes, exists && S_ISREG(st.st_mode));
  // Replacing a file can need write permission on its folder only, so a read-only file is refused
  // here, before anything is started.
  if (exists && ::access(target->c_str(), W_OK) != 0) return {failure(path, errno), 0};
  std::unique_ptr<platform::FileReplacement> file;
  int error = platform::FileReplacement::start(*target, fallback_folders, file);
  if (error == 0 &&
      file->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) < bytes.size())
    error = errno != 0 ? errno : ENOSPC;
  // Commit is reached only when every byte was taken; a short write skips it.
  if (error == 0) error = file->commit();
  if (error == 0) return {};
  std::string why = failure(path, error);
  // file may still be null when start failed, hence the test.
  if (file && !file->kept_copy().empty())
    why += "; its old bytes are in " + platform::quoted_name(file->kept_copy());
  return {why, 0};
}

}  // namespace host
