// A host path as the file to edit: a FILE that contains '/', or a name that is no MS-DOS name
// (an existing long-named file of the working directory, or a new one MS-DOS refuses only for
// its length or dots, as notes-2025.md or .bashrc-new). Its folder becomes
// drive C and the program is given the file's MS-DOS name or alias, so `edit ../x/notes.txt`,
// `edit /etc/hosts`, `edit CMakeLists.txt` and `edit notes-2025.md` open or make those very
// files. Any other FILE stays an MS-DOS name, for the program's own checks; when it names no
// file yet, the drive keeps its case as typed for the file the program makes.
#pragma once

#include <string>

#include "host/options.h"
#include "platform/dos.h"

namespace host {

// When options.file is a host path: mounts its folder as C in options.drives and sets
// options.host_file. Returns "" or one line that names the fault (--drive C= given too, no
// such folder, a folder named).
std::string take_host_path(Options& options, const std::string& working_directory);

// The program's command line, once the drives are mounted and the current folder set: for a
// host path, C:\ and the name the drive gives out for the file; for an MS-DOS name, the word
// as typed, or the alias of the exact host file it names where that file is a case twin. The
// name is given out (or reserved, for a new file) in dos for the whole run.
std::string program_command_tail(const Options& options, platform::Dos& dos);

}  // namespace host
