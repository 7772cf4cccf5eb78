// When a run is stopped from outside (SIGTERM, SIGHUP, a terminal that hangs up) while the
// text is changed, the text is rescued: written, as a save writes it, to a new file beside the
// edited one on the host, so that nothing typed is lost.
//
// The rescue file is the edited file's host name followed by ".save", or ".save.1",
// ".save.2", ... when that exists. The edited file is the one the status line names. Where its
// directory does not exist (a drive that is not mounted, a folder that is gone) or takes no new
// file, the rescue goes to the current directory under the same name. The file is created
// exclusively (never over an existing file, the user's least of all) with mode 0600 and
// flushed to disk before the run ends.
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

#include "editor/editor.h"
#include "platform/dos.h"
#include "platform/host_link.h"
#include "platform/machine.h"

namespace host {

// What a rescue did.
struct Rescue {
  std::string path;         // the file the text went to (or the last one tried)
  std::size_t size = 0;     // the bytes of the text
  std::size_t written = 0;  // the bytes that reached the file
  std::string error;        // empty when the whole text is on disk
  bool complete() const { return error.empty(); }
};

// The text as a save writes it: every line from line 1 on, each followed by 13 10; a text of
// no lines as one empty line. Stops at a ring that does not close, so it always ends.
std::string text_as_saved(const editor::Editor& ed);

// The host path the rescue file is named after: the edited file's host path, or, where its
// drive or directory does not exist, its name in lower case (as DOS would create it) in
// working_directory. A text without a name is named "edit".
struct RescueBase {
  std::string path;    // the name without ".save"
  bool beside = true;  // false: already in working_directory
};
RescueBase rescue_base(const editor::Editor& ed, const platform::Dos& dos,
                       const std::string& working_directory);

// Writes the text of ed to a new rescue file (see above) and flushes it to disk. A text that
// could be written only in part (a full disk, a file size limit) is left as far as it got, and
// the result says so.
Rescue rescue_text(const editor::Editor& ed, const platform::Dos& dos,
                   const std::string& working_directory);

// The one line for standard error: what stopped the run and where the text went (or why it
// could not be rescued). No line end.
std::string rescue_report(int signal, const Rescue& rescue);

}  // namespace host
