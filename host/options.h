// The command line of edit:  edit [OPTIONS] [+LINE[,COLUMN]] [--] [FILE [WORDS...]]
//
// Options come first; the first word that is not an option (or everything after "--") is the
// DOS command line: the file to edit and any further words, which the editor ignores. An
// option's value follows as the next word or after '=' (--heap=65536). A word +LINE or
// +LINE,COLUMN among the options is where the cursor starts, as editors are called with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/heap.h"

namespace host {

inline constexpr int kExitBadUsage = 2;
inline constexpr int kMaxScale = 8;  // the most --scale may give
// The most bytes --heap may give: the editor counts its lines in 16 bits (free bytes / 140).
inline constexpr std::uint32_t kMaxHeapBytes = 4u << 20;

struct DriveMount {
  char letter;            // 'A'..'Z'
  std::string directory;  // an existing host directory, made absolute
};

// +LINE[,COLUMN]: both 1 or more (a number past the text's end means its end).
struct StartPosition {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  bool operator==(const StartPosition&) const = default;
};

struct Options {
  std::vector<DriveMount> drives;  // --drive, in the order given; C is added when absent
  std::string current = "C:\\";    // --cd
  std::uint32_t heap_bytes = support::kDefaultHeapBytes;  // --heap
  std::optional<std::string> keys;                        // --keys FILE, "-" for standard input
  std::optional<std::string> screen;                      // --screen FILE
  std::optional<std::string> png;                         // --png FILE
  std::optional<std::string> record;                      // --record FILE
  std::string command_tail;         // the DOS command line, "" or " WORD WORD..."
  std::optional<std::string> file;  // its first word, the file to edit
  // When FILE is a host path: its name in its folder, which is drive C (take_host_path).
  std::optional<std::string> host_file;
  bool drive_c_given = false;          // --drive C=DIR was given
  bool dos_text = false;               // --dos: every file byte for byte, as MS-DOS has it
  bool unix_given = false;             // --unix: text files as a Linux user has them (the default)
  std::optional<StartPosition> start;  // +LINE[,COLUMN]
  bool window = false;                 // --window: the machine's screen in a window of its own
  int scale = 0;                       // --scale N, 1 to kMaxScale; 0: chosen for the display
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // non-empty: one line that names the fault; nothing may start
};

// Parses the words after the program name. Checks each --drive directory on the host and that
// --cd names a drive that is mounted; the directory of --cd is checked when drives are mounted.
// start_directory is the default drive C.
ParsedOptions parse_options(const std::vector<std::string>& words,
                            const std::string& start_directory);

// Checks, before anything is written, that no --screen, --png or --record file (a regular
// one, or one not there yet) is the file to edit (edited_host_file, "" when not known), the
// --keys file or the file of another of them: the same file with links followed, or the same
// place for a file not there yet. A terminal, a pipe or a device may be named by several.
// Returns "" or one line that names the clash.
std::string check_dump_targets(const Options& options, const std::string& edited_host_file);

// The text of --help and of --version, each ending in a line feed.
std::string usage_text();
std::string version_text();

}  // namespace host
