// A host path as the file to edit: a FILE that contains '/', or that names an existing file
// of the working directory whose name is no MS-DOS name. Its folder becomes drive C and the
// program is given the file's MS-DOS name or alias, so `edit ../x/notes.txt`, `edit /etc/hosts`
// and `edit CMakeLists.txt` open those files. Any other FILE stays an MS-DOS name, for the
// program's own checks.
#pragma once

#include <string>

#include "host/options.h"

namespace host {

// When options.file is a host path: mounts its folder as C in options.drives and puts the
// program's name for the file in place of the first word of options.command_tail. Returns ""
// or one line that names the fault (--drive C= given too, no such folder, a folder named).
std::string take_host_path(Options& options, const std::string& working_directory);

}  // namespace host
