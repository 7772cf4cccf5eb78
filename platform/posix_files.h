// Small helpers over POSIX files, shared by the DOS stand-in and the host program: complete
// writes, a path's folder and name, flushing a folder's entries, case folding, the names of
// edit's own files beside a host file, new files that never replace anything, and the folders
// a file goes to when it cannot go beside its own.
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

// The file a chain of symbolic links at path ends at (path itself when it is no link, also
// when that does not exist), or nothing for a loop. through gets every path on the way.
std::optional<std::string> link_target(std::string path, std::vector<std::string>* through);

// Whether a and b name one file: the same device and inode (links followed) where both
// exist; where neither does, the same place once links, "." and ".." are resolved.
bool same_file(const std::string& a, const std::string& b);

// Flushes a folder's entries to disk (after a file in it was made, renamed or removed).
void sync_directory(const std::string& dir);

// ASCII letters folded; other bytes kept.
std::string lower_case(std::string_view text);

// The name of a file edit keeps for a host file named name (a temporary file, a copy of old
// bytes, a rescue): prefix + name + suffix, with name cut at its end (not inside a UTF-8
// character) as far as needed for the whole to fit limit bytes. The suffix and prefix are
// always kept whole; with no room for them (a limit that small) the name is kept whole.
std::string helper_name(std::string_view prefix, std::string_view name, std::string_view suffix,
                        std::size_t limit);
// The longest name folder takes (pathconf _PC_NAME_MAX; 255 where it does not say).
std::size_t name_limit(const std::string& folder);
// folder + "/" + helper_name(prefix, name, suffix, name_limit(folder)): every name of edit's
// own files beside a host file is formed here, so that a name the host takes always leaves
// room for them.
std::string helper_path(const std::string& folder, std::string_view prefix, std::string_view name,
                        std::string_view suffix);

// Makes a new file at helper_path(folder, prefix, name, suffix), or at the first free one
// with ".1" ... ".999" added to suffix, with O_EXCL and O_NOFOLLOW (never over an existing
// entry, not even a link to nowhere), opened for reading and writing with the given mode.
// The descriptor and path, or -1 with errno set.
int create_new_file(const std::string& folder, std::string_view prefix, std::string_view name,
                    std::string_view suffix, mode_t mode, std::string& path);
// The suffix create_new_file tries as its number n-th (0: suffix itself).
std::string numbered_suffix(std::string_view suffix, int n);
inline constexpr int kMaxHelperNumber = 999;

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
