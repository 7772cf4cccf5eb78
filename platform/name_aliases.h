// Host names that are no MS-DOS names (too long, several dots, a leading dot, characters MS-DOS
// refuses) are reached under an alias: the first six legal characters of the name, '~' and a
// number, and the first three legal characters of the last extension, in upper case
// ("CMakeLists.txt" is CMAKEL~1.TXT, ".bashrc" BASHRC~1). The numbers follow the order of the
// host names, so the same folder always gives the same aliases.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether a host name is an MS-DOS name as it stands: 1 to 8 legal characters, then optionally
// a dot and 1 to 3 more (letters in either case, since names match without regard to case).
bool is_dos_name(std::string_view host_name);

struct NameAlias {
  std::string host_name;
  std::string alias;
  bool operator==(const NameAlias&) const = default;
};

// The aliases of the names of one folder, in the order of the host names (by byte): each name
// that is no MS-DOS name gets the lowest number whose alias no other name of the folder has.
std::vector<NameAlias> name_aliases(std::vector<std::string> host_names);

// The names in a host folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> folder_names(const std::string& folder);

// The host name in folder that alias stands for (without regard to case), if any.
std::optional<std::string> find_by_alias(const std::string& folder, std::string_view alias);

// The name under which a program reaches host_name in folder: the name itself when it is an
// MS-DOS name, else its alias; nothing when it needs an alias and the folder has no such name.
std::optional<std::string> dos_name_in(const std::string& folder, std::string_view host_name);

}  // namespace platform
