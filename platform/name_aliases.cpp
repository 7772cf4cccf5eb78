#include "platform/name_aliases.h"

#include <dirent.h>

#include <algorithm>
#include <set>

namespace platform {

namespace {

constexpr std::size_t kNameChars = 8, kExtensionChars = 3, kAliasStem = 6;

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
    return stem.substr(0, std::min(kAliasStem, kNameChars - number.size())) + number + extension;
  }
};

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

}  // namespace

bool is_dos_name(std::string_view host_name) {
  const std::size_t dot = host_name.find('.');
  const std::string_view name = host_name.substr(0, dot);
  if (name.empty() || name.size() > kNameChars || !all_legal(name)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = host_name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kExtensionChars && all_legal(extension);
}

// 1. Every MS-DOS name of the folder is taken as it is (in upper case).
// 2. The other names, in byte order, each take the first free alias numbered from 1.
std::vector<NameAlias> name_aliases(std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  std::set<std::string> taken;
  for (const std::string& name : host_names)
    if (is_dos_name(name)) taken.insert(upper_case(name));
  std::vector<NameAlias> aliases;
  for (const std::string& name : host_names) {
    if (is_dos_name(name)) continue;
    const AliasParts parts = alias_parts(name);
    std::string alias;
    for (int n = 1; alias.empty() || taken.contains(alias); ++n) alias = parts.with_number(n);
    taken.insert(alias);
    aliases.push_back({name, alias});
  }
  return aliases;
}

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

std::optional<std::string> find_by_alias(const std::string& folder, std::string_view alias) {
  if (alias.find('~') == std::string_view::npos) return std::nullopt;  // no alias
  const std::string wanted = upper_case(alias);
  for (const NameAlias& a : name_aliases(folder_names(folder)))
    if (a.alias == wanted) return a.host_name;
  return std::nullopt;
}

std::optional<std::string> dos_name_in(const std::string& folder, std::string_view host_name) {
  if (is_dos_name(host_name)) return std::string(host_name);
  for (const NameAlias& a : name_aliases(folder_names(folder)))
    if (a.host_name == host_name) return a.alias;
  return std::nullopt;
}

}  // namespace platform
