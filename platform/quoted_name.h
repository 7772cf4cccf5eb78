// Host names as edit prints them on standard error: a name that a terminal would show as it
// is stays as it is; one with control bytes or bytes that are no UTF-8 (which could move the
// cursor, clear the screen or retitle the window) is quoted for a POSIX shell, as `ls` shows
// such names: printable runs in '...', the other bytes in $'...' with C escapes (\n, \t, \e
// and the like) or three octal digits, so that the name can be pasted back as one word.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string quoted_name(std::string_view name);

}  // namespace platform
