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
// A headless run takes the same two signals through StopOnSignals; at a terminal TerminalHost
// takes them. Either way they are acted on at the host's wait points (a wait or poll for a key,
// a reading of the clock), never in a signal handler, so the rescue may use any call.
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

// The host of a headless run, stopped from outside: SIGTERM and SIGHUP are blocked and taken
// through a signalfd, looked at whenever the program waits for or polls a key or reads the
// clock. Once one has come the run ends there as when a key script runs out, and
// stop_signal() names it. Everything else goes to the host it wraps.
class StopOnSignals : public platform::HostLink {
 public:
  // Blocks the two signals (one that is already pending is taken at the first wait point).
  explicit StopOnSignals(platform::HostLink& inner);
  // Takes what is pending and puts back the signal mask found.
  ~StopOnSignals() override;
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  bool wait_for_input(platform::Machine& machine) override;
  void poll_input(platform::Machine& machine) override;
  void bell() override { inner_.bell(); }
  platform::TimeOfDay time_of_day() override;

  // The signal that ended the run, or 0.
  int stop_signal() const { return stop_signal_; }

 private:
  bool stopped();

  platform::HostLink& inner_;
  sigset_t old_mask_{};
  int signal_fd_ = -1;
  int stop_signal_ = 0;
};

}  // namespace host
