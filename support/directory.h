// The current directory, with which the editor completes the file names it is given.
#pragma once

#include "support/bounded_string.h"

namespace support {

class Runtime;

// The current drive's current directory: drive letter, ':', '\' and the path, with no
// trailing backslash except at the root ("C:\WORK\SUB", "C:\"). When DOS cannot report the
// directory, just the drive letter, ':' and '\'.
BoundedString<64> get_dir(Runtime& rt);

}  // namespace support
