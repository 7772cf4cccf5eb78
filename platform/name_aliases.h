// Host names that are no MS-DOS names (too long, several dots, a leading dot, characters MS-DOS
// refuses) are reached under an alias: the first six legal characters of the name, '~' and a
// number, and the first three legal characters of the last extension, in upper case
// ("CMakeLists.txt" is CMAKEL~1.TXT, ".bashrc" BASHRC~1). So are case twins: of the names of a
// folder that differ only in case, the one in upper case (else the smallest) is reached by its
// own name and the others by aliases.
//
// Within one run a name the program was given keeps naming the same host file (NameTable): an
// alias once given out is never renumbered by names that come and go beside it, nor taken by
// a real file of that name, and its number is not given to another name, even after its file
// is removed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether a host name is an MS-DOS name as it stands: 1 to 8 legal characters, then optionally
// a dot and 1 to 3 more (letters in either case, since names match without regard to case).
bool is_dos_name(std::string_view host_name);

// Whether every character of a host name could stand in an MS-DOS name (letters in either
// case, digits, the special characters) or is a dot: a name MS-DOS refuses only for its
// length, its dots or their place.
bool has_dos_characters(std::string_view host_name);

struct NameAlias {
  std::string host_name;
  std::string alias;
  bool operator==(const NameAlias&) const = default;
};

// The MS-DOS names of a folder's host names that are pinned already: upper-case name to host
// name. Each host name has at most one.
using PinnedNames = std::map<std::string, std::string>;

// The MS-DOS name of every host name of one folder, in the order of the host names (by byte):
// 1. a pinned name keeps its MS-DOS name;
// 2. an MS-DOS name that no pin holds is its own in upper case (for case twins, the one
//    already in upper case, else the smallest);
// 3. every other name takes the lowest number whose alias is neither taken so far nor pinned.
std::vector<NameAlias> dos_names(std::vector<std::string> host_names,
                                 const PinnedNames& pinned = {});

// The names of dos_names that are aliases (the MS-DOS name is not the host name's own).
std::vector<NameAlias> name_aliases(std::vector<std::string> host_names);

// The names in a host folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> folder_names(const std::string& folder);

// A host name in a host folder that a file was reached through.
struct NamePin {
  std::string folder, host_name;
};

// The MS-DOS names a run has given out, by host folder.
class NameTable {
 public:
  // The host name in folder that the program's name stands for: a pinned one (even when its
  // file is gone), else an entry of exactly that name, else the entry whose MS-DOS name it is
  // (without regard to case). A name the program cannot give
  // (no MS-DOS name: a host path given to --cd) also finds its own entry, an exact match
  // first, else the smallest that differs only in case.
  std::optional<std::string> find(const std::string& folder, std::string_view name) const;
  // The MS-DOS name under which host_name in folder is reached: the pinned one, its name in
  // the folder as it is, or for a name the folder does not hold, its own when it is an MS-DOS
  // name no entry or pin has, else the first free alias. Nothing is pinned.
  std::string dos_name(const std::string& folder, const std::string& host_name) const;
  // From now on dos_name (any case) names host_name in folder. A host name keeps the first
  // name pinned for it, and a name once pinned is not pinned again.
  void pin(const std::string& folder, std::string_view dos_name, const std::string& host_name);
  // Pins the host name under the MS-DOS name it has now (dos_name).
  void pin(const NamePin& p) { pin(p.folder, dos_name(p.folder, p.host_name), p.host_name); }

 private:
  std::map<std::string, PinnedNames> pinned_;  // by host folder
  const PinnedNames& pinned_in(const std::string& folder) const;
};

}  // namespace platform
