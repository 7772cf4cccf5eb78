// Small helpers over POSIX files, shared by the DOS stand-in and the host program: complete
// writes, a path's folder and name, flushing a folder's entries, case folding, new files that
// never replace anything, and the folders a file goes to when it cannot go beside its own.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes all size bytes, again after an interruption. The bytes written: fewer than size when
// a write failed (errno set) or wrote nothing (errno 0, a full disk). Only write(2) is
// called, so a signal handler may use it.
std::size_t write_all(int fd, const void* data, std::size_t size);

// The folder of a host path ("." for a bare name, "/" at the top) and its last component.
std::string directory_of(const std::string& path);
std::string name_of(const std::string& path);

// Flushes a folder's entries to disk (after a file in it was made, renamed or removed).
void sync_directory(const std::string& dir);

// ASCII letters folded; other bytes kept.
std::string lower_case(std::string_view text);

// Makes a new file base + suffix, or the first free base + suffix + ".1" ... ".999", with
// O_EXCL and O_NOFOLLOW (never over an existing entry, not even a link to nowhere), opened
// for reading and writing with the given mode. The descriptor and path, or -1 with errno set.
int create_new_file(const std::string& base, std::string_view suffix, mode_t mode,
                    std::string& path);

// The home folder: $HOME when it is an absolute path.
std::optional<std::string> home_folder();

// Where a file goes that cannot go beside its own: the folder edit was started in, then the
// home folder (each once).
std::vector<std::string> fallback_folders(const std::string& start_folder);
// Where a copy or a rescue of the file at path goes, in order: its own folder (when path names
// one), then each of the fallback folders not listed yet.
std::vector<std::string> folders_for(const std::string& path,
                                     const std::vector<std::string>& fallback_folders);

}  // namespace platform
