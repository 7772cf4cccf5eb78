// When a run is stopped from outside (SIGTERM, SIGHUP, a terminal that hangs up) while the
// text is changed, the text is rescued: written, as a save writes it, to a new file, so that
// nothing typed is lost.
//
// The rescue file is named for the edited file's host name (the editor gives both the text and
// the name): the name followed by ".save", or ".save.1", ".save.2", ... when that exists (the
// name cut short where the folder's limit on a name leaves no room: platform::helper_path). It
// goes beside the edited file; where that folder does not exist or does not take the whole
// text (no new file, a full disk, a file size limit), the partial file is removed and the
// folders of the fallback list are tried in turn (the folder edit was started in, then the home
// folder). The file is created exclusively (never over an existing file, the user's least of
// all) with mode 0600 and flushed to disk before the run ends. When no place takes the whole
// text, the largest part that could be written is kept (better than nothing) and said to be
// partial.
//
// A Ctrl-Break (the key, <Break> in a key script, SIGINT) ends the program with its halt
// report, and a changed text is rescued the same way. A headless run takes the signals through
// HeadlessSignals; at a terminal TerminalHost takes them. Either way they are taken at the
// host's wait points and at the program's DOS calls, never in a signal handler, and the rescue
// is written once the program has ended, so it may use any call.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host_link.h"
#include "platform/host_text.h"
#include "platform/machine.h"

namespace host {

// What a rescue did.
struct Rescue {
  std::string path;         // the file the text went to, or that holds the most of it, or ""
  std::size_t size = 0;     // the bytes of the text
  std::size_t written = 0;  // the bytes in path
  std::vector<std::string> failures;  // "place: reason" for each place that did not take it all
  bool whole = false;                 // path holds the whole text, flushed to disk
  bool complete() const { return whole; }
};

// Where the rescue of host_file goes, in order: each a path to which ".save" (".save.1", ...)
// is added. Beside the edited file, then each fallback folder not tried yet.
std::vector<std::string> rescue_bases(const std::string& host_file,
                                      const std::vector<std::string>& fallback_folders);

// Writes the text of ed to a new rescue file (see above) and flushes it to disk.
// form: the host form the edited file is saved in (a Linux text file gets its own line ends
// and UTF-8, as a save would write it).
Rescue rescue_text(const editor::Editor& ed, const std::vector<std::string>& fallback_folders,
                   platform::TextForm form = {});

// The one line for standard error: what stopped the run and where the text went (or why it
// could not be rescued). No line end.
std::string rescue_report(int signal, const Rescue& rescue);

}  // namespace host
