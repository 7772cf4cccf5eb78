// The stand-in for MS-DOS: drives mounted on host directories, files, console I/O, the clock,
// Ctrl-Break and process end. Functions return DOS error codes (0 for success):
//   2 file not found, 3 path not found, 4 too many open files, 5 access denied,
//   6 invalid handle, 12 invalid access code, 15 invalid drive, 29 write fault, 30 read fault.
//
// Paths: "X:\DIR\NAME.EXT", drive and directory optional (current drive and directory), both
// '\' and '/' separate components. A path is resolved inside its drive's host directory only,
// one component at a time, matching existing host names without regard to case ("." stays,
// ".." never climbs above the drive's root); new files are created with lower-case names. A
// host name that is no MS-DOS name, or a case twin of another, is matched by its alias (see
// name_aliases.h). Every name a file is opened or created through keeps naming the same host
// file for the rest of the run, also when names come and go beside it or the file is removed
// (then it is made again at the same host path).
//
// A file read in this run and then saved over is checked first: when its size, modification
// time or inode are not those seen when it was read (another program saved it meanwhile), or
// it has come into being since it was found missing, that version is kept in a new file
// beside it (NAME.other, or NAME.other.1 ..., mode 0600; else in the fallback folders) before
// the new content replaces it, and a notice names both. When no such copy can be made, the
// save fails (29) and the file is left as it is.
//
// A file created for writing gets its new content only when it is closed without error, and a
// failed write, flush or close (full disk, file size limit) leaves the old file as it was and
// reports the error (file_replace.h): replaced by rename where that keeps the file as it is
// (its permission bits kept), else written in place once its old bytes are safe (a copy kept
// beside it or in the fallback folders, the space reserved). A symbolic link is written
// through, not replaced. Creating over an entry that is a directory, not a regular file,
// read-only, or not readable (a file the program could not open must not be wiped unseen)
// fails with 5. Only regular files are opened, and opening never blocks: a FIFO, device or
// socket is not found (2).
//
// Translating text (set_unix_text, the host program's default; --dos turns it off), a file
// opened for reading is taken whole and served in the text form host_text.h decides for it; a
// created file in another form than byte for byte, or over a file read in this run, is held in
// memory and given to the host when it is closed (an unchanged text as the bytes that were
// read), so a failed write shows at close.
//
// Details: a path that ends in a separator (no name) gives 3, a name that is a directory ("."
// and ".." included) 5, a drive letter outside A..Z or not mounted 15. Read-only means no
// write permission bit (for every user, root too); opening without the matching permission
// bit gives 5. File handles run from 5; at most 15 files are open at once (else 4).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_link.h"
#include "platform/host_text.h"
#include "platform/name_aliases.h"

namespace platform {

class Machine;

// Thrown by Dos::terminate: the process has ended with this exit code. The host (or a test)
// catches it around the program; nothing else may.
struct ProcessExit {
  std::uint8_t code;
};
// Thrown by the keyboard when the host says no key will ever come (a key script ran out).
struct InputExhausted {};

// An interrupt vector: a handler and its context. Null fn means DOS's own default.
struct InterruptHandler {
  void (*fn)(void* context) = nullptr;
  void* context = nullptr;
  bool operator==(const InterruptHandler&) const = default;
};

enum class OpenMode : std::uint8_t { read = 0, write = 1, read_write = 2 };

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // --- set-up by the host (not DOS calls) ---
  // Mounts drive letter (A..Z) on an existing host directory; false when it is not one.
  bool mount(char letter, const std::string& host_directory);
  void unmount(char letter);
  bool is_mounted(char letter) const;
  std::optional<std::string> host_directory(char letter) const;
  // Sets the current drive and its directory ("X:\PATH"); false when either does not exist.
  bool set_current(std::string_view drive_and_path);
  // The program's command tail (what follows the program name), at most 127 bytes kept.
  void set_command_tail(std::string_view tail);
  // The MS-DOS name under which the program reaches the host file host_name in the folder
  // dos_folder names ("C:\"), given out for the rest of the run: its name, or its alias. For
  // a name the folder does not hold it is reserved, so that creating it makes host_name with
  // its case as given (an alias when it is no MS-DOS name, or its name is taken). "" when
  // dos_folder names no folder.
  std::string give_name(std::string_view dos_folder, const std::string& host_name);
  // Maps a DOS path to the host path it names (the existing file, or where a new one would be
  // created), or nothing when drive or directory does not exist.
  std::optional<std::string> host_path(std::string_view dos_path) const;
  // Text files served as a Linux user has them (see host_text.h). Off here, as MS-DOS has
  // them; the host program turns it on unless --dos is given.
  void set_unix_text(bool on) { host_text_.set_unix(on); }
  // Not translating: the host path of the first file read that has Unix line ends.
  const std::optional<std::string>& unix_file_read() const { return host_text_.unix_file_read(); }
  // The form a text saved to host_path now would be written in (for a rescue of it).
  TextForm save_form(const std::string& host_path) const;
  // The host path of a DOS file name (as host_path), or where the drive or directory does not
  // exist, only the name part as a new file would get it (lower case); "" when the path names
  // no file ("C:\DIR\", "C:\.").
  std::string host_name(std::string_view dos_path) const;
  // Where a copy of a file's old bytes goes while the file is written in place, when it cannot
  // go beside the file (the host's fallback folders; none by default).
  void set_fallback_folders(std::vector<std::string> folders) {
    fallback_folders_ = std::move(folders);
  }
  const std::vector<std::string>& fallback_folders() const { return fallback_folders_; }
  // What the host should tell the user when the run ends (a copy of old bytes left after a
  // save that failed and could not put them back, a version changed on disk kept aside), in
  // the order it happened.
  const std::vector<std::string>& notices() const { return notices_; }

  // --- DOS functions ---
  std::string_view command_tail() const { return command_tail_; }
  std::uint8_t current_drive();  // 19h: 0 = A
  // 47h: current directory of drive (0 = default, 1 = A, ...), without drive letter and
  // without leading backslash ("" at the root, "WORK\SUB" below it).
  std::uint16_t current_directory(std::uint8_t drive, std::string& path);
  std::uint16_t open(std::string_view path, OpenMode mode, std::uint16_t& handle);  // 3Dh
  std::uint16_t create(std::string_view path, std::uint16_t& handle);               // 3Ch
  // 3Fh / 40h: count is what was transferred; a write of fewer bytes than asked with result 0
  // means the disk is full (the run time reports that); a write that transfers nothing fails
  // with 29. After either, closing a created file reports 29 and keeps the old file. Handles
  // 0..2 are the console: a read takes one typed line (echoed, Backspace edits) with 13 10.
  std::uint16_t read(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t size,
                     std::uint16_t& count);
  std::uint16_t write(std::uint16_t handle, const std::uint8_t* buffer, std::uint16_t size,
                      std::uint16_t& count);
  std::uint16_t close(std::uint16_t handle);                       // 3Eh: commits a created file
  std::uint8_t console_input();                                    // 08h: waits, no echo
  void console_output(std::uint8_t byte);                          // 02h
  TimeOfDay get_time();                                            // 2Ch
  std::uint8_t get_break_state();                                  // 33h/00
  void set_break_state(std::uint8_t state);                        // 33h/01
  InterruptHandler get_vector(std::uint8_t number);                // 35h
  void set_vector(std::uint8_t number, InterruptHandler handler);  // 25h
  // 4Ch: closes every file (a created file not yet closed is dropped, the old one kept) and
  // throws ProcessExit.
  [[noreturn]] void terminate(std::uint8_t exit_code);

  // Entered at every DOS call and keyboard poll: lets the host take what came from outside
  // (HostLink::poll_events); when it has raised Ctrl-Break, clears it and calls the INT 23h
  // handler (which normally never returns). With DOS's default handler the process ends with
  // exit code 35. Does nothing while the stack unwinds.
  void check_break();

  struct OpenFile;  // implementation detail

 private:
  struct Resolved;  // what a DOS path names on the host
  Resolved resolve(std::string_view path) const;
  // What a file read in this run was like (or that it was missing), by host path.
  struct SeenFile {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const SeenFile&) const = default;
  };
  static SeenFile seen_now(const std::string& host_path);
  bool keep_changed_version(const std::string& target, std::string& copy);
  OpenFile* file(std::uint16_t handle) const;
  int free_handle() const;
  std::uint16_t read_console(std::uint8_t* buffer, std::uint16_t size, std::uint16_t& count);
  void abandon_files();
  void take_whole(OpenFile& f, const std::string& host_path);
  std::optional<TextForm> scan_for_stream(OpenFile& f);

  Machine& machine_;
  std::string command_tail_;
  std::array<std::optional<std::string>, 26> drives_;
  std::array<std::string, 26> current_dirs_;  // per drive, "" = root, else "WORK\SUB"
  std::uint8_t current_drive_ = 2;
  std::uint8_t break_state_ = 0;
  std::array<InterruptHandler, 256> vectors_{};
  std::vector<std::unique_ptr<OpenFile>> files_;  // by handle; 0 to 4 are never files
  HostText host_text_;
  std::vector<std::string> fallback_folders_;
  std::vector<std::string> notices_;
  NameTable names_;
  std::map<std::string, SeenFile> seen_;
  // Files whose save was refused once because another program had changed them, as they were
  // then: saved again while still so, the save goes through.
  std::map<std::string, SeenFile> refused_;
};

}  // namespace platform
