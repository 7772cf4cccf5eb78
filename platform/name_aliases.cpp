/*
 * Gives host file names unique 8.3 MS-DOS names and finds the host file behind such a name.
 * dos_names settles a whole listing: pins first, then names already valid for MS-DOS, then
 * numbered aliases. NameTable keeps pins per folder and reads the folder afresh whenever a pin
 * does not answer. Unpinned aliases follow from the sorted listing, so adding or removing a file
 * can renumber others.
 */
#include "platform/name_aliases.h"

#include <dirent.h>

#include <algorithm>
#include <set>

namespace platform {

namespace {

constexpr std::size_t kNameChars = 8, kExtensionChars = 3, kAliasStem = 6;

// Covers ASCII letters only, whatever the locale; bytes of 128 and up pass unchanged, and is_legal
// then rejects them.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper_case(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

// The characters MS-DOS takes in a name or an extension (after upper-casing).
bool is_legal(char c) {
  static constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";
  c = upper(c);
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kSpecial.find(c) != std::string_view::npos;
}

bool all_legal(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_legal);
}

// The legal characters of s in upper case, at most limit of them.
std::string legal_part(std::string_view s, std::size_t limit) {
  std::string out;
  for (char c : s)
    if (out.size() < limit && is_legal(c)) out += upper(c);
  return out;
}

// The aliases host_name may take, by number: stem, '~' and n, and the extension; the stem is
// shortened so that the whole stays at 8 characters.
struct AliasParts {
  std::string stem;
  std::string extension;  // with its dot, or empty
  std::string with_number(int n) const {
    const std::string number = "~" + std::to_string(n);
    // "~1" leaves room for 6 stem characters, "~10" for 5 and "~100" for 4. A shorter stem is kept
    // whole, and an empty one gives just "~1".
    return stem.substr(0, std::min(kAliasStem, kNameChars - number.size())) + number + extension;
  }
};

// Dropping leading dots makes ".profile" a stem instead of an extension. The last dot splits the
// rest: "archive.tar.gz" gives the stem ARCHIVET and the extension .GZ, hence ARCHIV~1.GZ.
AliasParts alias_parts(std::string_view host_name) {
  while (host_name.starts_with('.')) host_name.remove_prefix(1);
  const std::size_t dot = host_name.rfind('.');
  AliasParts parts;
  parts.stem = legal_part(host_name.substr(0, dot), kNameChars);
  if (dot != std::string_view::npos) {
    const std::string extension = legal_part(host_name.substr(dot + 1), kExtensionChars);
    if (!extension.empty()) parts.extension = "." + extension;
  }
  return parts;
}

// The first alias of host_name that taken does not hold.
std::string free_alias(std::string_view host_name, const std::set<std::string>& taken) {
  const AliasParts parts = alias_parts(host_name);
  std::string alias;
  // The empty alias forces the first pass; an alias with its number is never empty.
  for (int n = 1; alias.empty() || taken.contains(alias); ++n) alias = parts.with_number(n);
  return alias;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upper_case(a) == upper_case(b);
}

}  // namespace

// Lower case is accepted. Splitting at the first dot rejects "a.b.c", since its extension "b.c"
// holds an illegal dot; "README." fails for its empty extension.
bool is_dos_name(std::string_view host_name) {
  const std::size_t dot = host_name.find('.');
  const std::string_view name = host_name.substr(0, dot);
  if (name.empty() || name.size() > kNameChars || !all_legal(name)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = host_name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionChars && all_legal(extension);
}

// Looser than is_dos_name: lengths and the number of dots do not matter, and an empty name passes.
bool has_dos_characters(std::string_view host_name) {
  return std::all_of(host_name.begin(), host_name.end(),
                     [](char c) { return c == '.' || is_legal(c); });
}

std::vector<NameAlias> dos_names(std::vector<std::string> host_names, const PinnedNames& pinned) {
  // Sorting makes the numbering independent of the order in which the directory was read.
  std::sort(host_names.begin(), host_names.end());
  std::map<std::string, std::string> pin_of;  // host name to its pinned name
  std::set<std::string> taken;
  // A pin reserves its MS-DOS name even when its host file is not in the listing.
  for (const auto& [dos, host] : pinned) {
    pin_of.emplace(host, dos);
    taken.insert(dos);
  }
  // Step 2: the MS-DOS names free of pins, each to the first of its case twins in upper case,
  // else to the smallest (names are sorted).
  std::map<std::string, std::string> own;  // upper-case name to its host name
  for (const std::string& name : host_names) {
    if (pin_of.contains(name) || !is_dos_name(name)) continue;
    const std::string dos = upper_case(name);
    if (taken.contains(dos)) continue;
    auto [at, added] = own.emplace(dos, name);
    if (!added && name == dos) at->second = name;
  }
  // All valid names are reserved before any alias is made, so a real LONGNA~1.TXT keeps its name
  // and "LongName.txt" becomes LONGNA~2.TXT.
  for (const auto& [dos, host] : own) taken.insert(dos);
  std::vector<NameAlias> names;
  // "README" and "readme" share one entry in own; the host name recorded there keeps README, and
  // the other becomes README~1.
  for (const std::string& name : host_names) {
    if (auto p = pin_of.find(name); p != pin_of.end()) {
      names.push_back({name, p->second});
    } else if (auto o = own.find(upper_case(name)); o != own.end() && o->second == name) {
      names.push_back({name, o->first});
    } else {
      names.push_back({name, free_alias(name, taken)});  // step 3
      taken.insert(names.back().alias);
    }
  }
  return names;
}

std::vector<NameAlias> name_aliases(std::vector<std::string> host_names) {
  std::vector<NameAlias> aliases;
  for (NameAlias& a : dos_names(std::move(host_names)))
    if (a.alias != upper_case(a.host_name)) aliases.push_back(std::move(a));
  return aliases;
}

// A folder that cannot be opened looks the same as an empty one. Subfolders and hidden entries are
// listed too.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

const PinnedNames& NameTable::pinned_in(const std::string& folder) const {
  // A shared empty table lets the lookup return a reference without adding an entry for the
  // folder.
  static const PinnedNames kNone;
  const auto at = pinned_.find(folder);
  return at == pinned_.end() ? kNone : at->second;
}

std::optional<std::string> NameTable::find(const std::string& folder, std::string_view name) const {
  const std::string wanted = upper_case(name);
  const PinnedNames& pinned = pinned_in(folder);
  // A pin wins over the listing, and its host name is returned without checking that the file
  // exists.
  if (auto p = pinned.find(wanted); p != pinned.end()) return p->second;
  const std::vector<std::string> listing = folder_names(folder);
  if (std::find(listing.begin(), listing.end(), name) != listing.end()) return std::string(name);
  for (const NameAlias& a : dos_names(listing, pinned))
    if (a.alias == wanted) return a.host_name;
  // An unpinned file differing only in case would have matched above, so one left over is pinned
  // under another name and stays hidden under this one.
  if (is_dos_name(name)) return std::nullopt;
  std::optional<std::string> found;
  for (const std::string& host : listing) {
    // Among case twins the smallest name wins, whatever the directory order.
    if (same_ignoring_case(host, name) && (!found || host < *found)) found = host;
  }
  return found;
}

std::string NameTable::dos_name(const std::string& folder, const std::string& host_name) const {
  const PinnedNames& pinned = pinned_in(folder);
  std::set<std::string> taken;
  for (const auto& [dos, host] : pinned) {
    if (host == host_name) return dos;
    taken.insert(dos);
  }
  for (const NameAlias& a : dos_names(folder_names(folder), pinned)) {
    if (a.host_name == host_name) return a.alias;
    taken.insert(a.alias);
  }
  // The host name is not in the listing, so this works out a name for a file yet to be created.
  // Once it exists, a fresh listing may number it differently unless the name is pinned.
  const std::string own = upper_case(host_name);
  if (is_dos_name(host_name) && !taken.contains(own)) return own;
  return free_alias(host_name, taken);
}

void NameTable::pin(const std::string& folder, std::string_view dos_name,
                    const std::string& host_name) {
  PinnedNames& pinned = pinned_[folder];
  // A host name keeps its first pin; later calls for it change nothing. The key is stored in upper
  // case because find looks it up that way.
  for (const auto& [dos, host] : pinned)
    if (host == host_name) return;
  pinned.emplace(upper_case(dos_name), host_name);
}

}  // namespace platform
