// When a run is stopped from outside (SIGTERM, SIGHUP, a terminal that hangs up) while the
// text is changed, the text is rescued: written, as a save writes it, to a new file, so that
// nothing typed is lost.
//
// The rescue file is named for the edited file's host name (the editor gives both the text and
// the name): the name followed by ".save", or ".save.1", ".save.2", ... when that exists. It
// goes beside the edited file; where that folder does not exist or does not take the whole
// text (no new file, a full disk, a file size limit), the partial file is removed and the
// folders of the fallback list are tried in turn (the folder edit was started in, then the home
// folder). The file is created exclusively (never over an existing file, the user's least of
// all) with mode 0600 and flushed to disk before the run ends. When no place takes the whole
// text, the largest part that could be written is kept (better than nothing) and said to be
// partial.
//
// A headless run takes the same two signals through StopOnSignals; at a terminal TerminalHost
// takes them. Either way they are acted on at the host's wait points (a wait or poll for a key,
// a reading of the clock), never in a signal handler, so the rescue may use any call.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/host_link.h"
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

// Writes the text of ed to a new rescue file (see above) and flushes it to disk.
Rescue rescue_text(const editor::Editor& ed, const std::vector<std::string>& fallback_folders);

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
