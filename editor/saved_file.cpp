/*
 * Builds a save's bytes in memory through the same line walk that write_text uses, and its target
 * name from spec_parts or else loaded_spec, which edited_host_file then translates.
 */
#include "editor/saved_file.h"

#include "support/text_file.h"

namespace editor {

std::string text_as_saved(const Editor& ed) {
  std::string bytes;
  for_each_saved_line(ed, [&bytes](const LineNode& n) {
    bytes += n.text.view();
    bytes += "\r\n";
  });
  return bytes;
}

std::string edited_file(const Editor& ed) {
  const FileSpec& p = ed.spec_parts;
  if (!p.error.empty() || p.name.empty()) {
    std::string loaded(ed.loaded_spec.view());
    if (loaded.ends_with('.')) loaded.pop_back();
    return loaded;
  }
  std::string dos_path(p.drive.view());
  dos_path += ':';
  // No separator is added around the directory, so it must bring its own backslashes: C, \DOCS\, A
  // and TXT give C:\DOCS\A.TXT.
  dos_path += p.directory.view();
  dos_path += p.name.view();
  if (!p.extension.empty()) {
    dos_path += '.';
    dos_path += p.extension.view();
  }
  return dos_path;
}

std::string edited_host_file(const Editor& ed) {
  return support::host_file_name(ed.runtime, edited_file(ed));
}

}  // namespace editor
