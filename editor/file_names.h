// MS-DOS file names: split a typed name into drive, directory, name and extension, check each
// part, name the first fault, complete drive and directory from the current directory, and
// compose the full name again.
#pragma once

#include <string_view>

#include "support/bounded_string.h"
#include "support/char_set.h"

namespace editor {

using Spec64 = support::BoundedString<64>;

struct FileSpec {
  Spec64 drive, directory, name, extension, error;
};

// The four constant sets, and the three every parse builds from them.
inline constexpr support::CharSet letter_set = support::CharSet::range('A', 'Z');
inline constexpr support::CharSet backslash_set{'\\'};
inline constexpr support::CharSet dot_colon_set{'.', ':'};
inline constexpr support::CharSet special_set =
    support::CharSet{'!', '#', '$', '%', '&', '\'', '(', ')',
                     '-', '@', '^', '_', '`', '{',  '}', '~'} |
    support::CharSet::range('0', '9');

// Parses text (cut to 64 characters) into out, writing all five fields; current_directory is
// the current drive's directory as DOS reports it ("C:\WORK", "C:\" at the root; just the
// drive and colon and backslash when the query failed). A name that passes every check but
// whose completed form (drive, directory, name, extension) would pass 64 characters gets the
// error "File Description Cannot Be Greater Than 64 Characters": it is never cut into another.
void parse_file_spec(std::string_view text, std::string_view current_directory, FileSpec& out);
// drive + ":" + directory + name + "." + extension, cut to 64 and upper-cased.
Spec64 compose_file_spec(const FileSpec& parts);

}  // namespace editor
