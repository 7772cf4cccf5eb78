// Giving a host file new content without ever losing the old one.
//
// Replaced by rename where that keeps the file as it is: the new bytes go to a temporary file
// beside it, made with the old permission bits, which commit flushes to disk and renames over
// the file. A new file is made the same way.
//
// Written in place where a rename would not keep the file as it is: the folder takes no new
// file, the file has other hard links, the temporary file would get another owner or group
// (this also covers a sticky folder where a file of another user may be written but not
// replaced), the file has set-user-id or set-group-id bits, or extended attributes other than
// security labels (access control lists, user attributes). The new bytes are collected in
// memory. Before any of them reaches the file the old bytes are made safe: a copy is written
// and flushed where a rescue file would go (beside the file, else in the fallback folders,
// named NAME.old or the first free NAME.old.N, mode 0600), and at commit the space for the new
// size is reserved first (which also meets a file size limit). Any write, flush or close that
// then fails puts the old bytes back. The copy is removed once the file holds either content
// whole; when even the restoring fails it is left, and kept_copy() names it. No copy can be
// made anywhere: the replacement does not start.
//
// A rename that the file refuses at commit (EBUSY for a file that is a mount point, as a
// container's bind-mounted files are; EXDEV) falls back to the in-place way, copy first.
//
// The replacement's own files beside a file NAME are the temporary file ".NAME.edit-PID" and
// the copy "NAME.old-edit" (each with ".1", ".2" ... when the name is taken, and NAME cut where
// the folder's limit on a name asks for it: helper_path). A run that was killed in the middle
// of a replacement leaves them; unfinished_saves() finds them.
//
// Results are errno values (0 for success).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kTempPrefix = ".";
inline constexpr std::string_view kCopySuffix = ".old-edit";
// ".edit-PID": the suffix of the temporary file of process pid.
std::string temp_suffix(pid_t pid);

// What replacements of path that never finished (a run killed in the middle) left behind.
// Call it before the run replaces anything. Temporary files beside the file whose process is
// gone are removed: they hold only new bytes that never became the file's. A copy beside the
// file that holds what the file holds now is removed too: nothing was written over. The other
// copies, beside it or in the fallback folders (where they may also be of another file of
// the same name), are returned: the file may be half written and each holds old bytes.
std::vector<std::string> unfinished_saves(const std::string& path,
                                          const std::vector<std::string>& fallback_folders);

class FileReplacement {
 public:
  // Starts giving path new content: path is a new name, or an existing regular file that the
  // caller may read and write (the caller checks that). On success out holds the replacement.
  static int start(const std::string& path, const std::vector<std::string>& fallback_folders,
                   std::unique_ptr<FileReplacement>& out);
  // Drops the new content (unless committed): the file stays as it was.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends bytes: the number taken. Fewer than size (errno set, 0 for a full disk) when the
  // write failed; commit then fails and keeps the old content.
  std::size_t write(const std::uint8_t* data, std::size_t size);
  // Makes the bytes written the file's content: 0, or an errno value with the old content kept.
  // Once only; the replacement is finished either way.
  int commit();

  const std::string& target() const { return target_; }
  // The copy of the old bytes left after a failed in-place commit could not restore them, or "".
  const std::string& kept_copy() const { return kept_copy_; }

 private:
  FileReplacement() = default;
  static int start_renamed(const std::string& path, const struct ::stat* old,
                           const std::vector<std::string>& fallback_folders,
                           std::unique_ptr<FileReplacement>& out);
  static int start_in_place(const std::string& path, const struct ::stat& old,
                            const std::vector<std::string>& fallback_folders,
                            std::unique_ptr<FileReplacement>& out);
  int keep_copy(const std::vector<std::string>& folders);
  int open_in_place(const std::vector<std::string>& fallback_folders);
  int commit_renamed();
  int commit_in_place_instead();
  int commit_in_place();
  int write_in_place();
  bool restore();
  void drop_copy();
  void abandon();

  std::string target_;  // the file given new content
  int fd_ = -1;         // the temporary file, or (in place) the target itself
  bool in_place_ = false;
  bool failed_ = false;  // a write failed: commit keeps the old content
  int failure_ = 0;
  bool finished_ = false;
  std::string temp_;      // renamed: the temporary file
  bool existed_ = false;  // renamed: the file was there at start, as old_
  struct ::stat old_ {};
  std::vector<std::string> fallback_folders_;  // renamed: for an in-place fallback
  std::vector<std::uint8_t> data_;             // in place: the new content
  off_t old_size_ = 0;                         // in place: the old content's size
  std::string copy_;                           // in place: the copy of the old content
  int copy_fd_ = -1;
  std::string kept_copy_;
};

}  // namespace platform
