// The rescue of a changed text when the run crashes: the keep_text and report rites of
// platform's fatal-signal guard. The handler cannot allocate, so the places the rescue may go
// (those of rescue_bases, with each folder's name limit) are noted beforehand, at every wait
// for a key once the edited file's name has changed, and the text is read from the line ring
// itself. It is written as a save writes it to a new file named as rescue.h says (created
// exclusively, mode 0600, flushed to disk); the first place that takes it all keeps it. Once the
// terminal is given back, one line on standard error says where the text went. Best effort: a
// ring the crash has broken faults again, which ends the rescue at once (the guard goes on with
// the terminal) and the line says so.
//
// It stands between the machine and the front end that feeds the keys, to see each wait for a
// key; everything goes on to the front end. The front end is attached once it is built (after
// the machine: the key record it writes to is opened only once the file the run edits is
// known), before the machine first calls it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/dos.h"
#include "platform/fatal_signals.h"
#include "platform/host_link.h"

namespace host {

class CrashRescue : public platform::HostLink {
 public:
  // at_wait, when given, is called at every wait for a key before the front end is (for tests
  // that crash on purpose). Sets the rites in guard.
  explicit CrashRescue(platform::FatalSignalGuard& guard,
                       std::function<void(const editor::Editor&)> at_wait = {});
  // Clears the rites.
  ~CrashRescue() override;
  CrashRescue(const CrashRescue&) = delete;
  CrashRescue& operator=(const CrashRescue&) = delete;

  // The front end every call goes on to, from now on.
  void attach(platform::HostLink& front_end) { inner_ = &front_end; }

  // The text a crash rescues from now on (nullptr: none) and the folders tried after the
  // edited file's own. ed must outlive the watch.
  // dos, when given, says the form the text is saved in (Linux line ends, UTF-8).
  void watch(const editor::Editor* ed, const std::vector<std::string>& fallback_folders = {},
             const platform::Dos* dos = nullptr);

  bool wait_for_input(platform::Machine& machine) override;
  void poll_input(platform::Machine& machine) override { inner_->poll_input(machine); }
  void poll_events(platform::Machine& machine) override { inner_->poll_events(machine); }
  void bell() override { inner_->bell(); }
  platform::TimeOfDay time_of_day() override { return inner_->time_of_day(); }

  struct State;  // what the rites read

 private:
  void note_places();
  static void keep_text(void* context, int signal);
  static void report(void* context, int signal);

  platform::HostLink* inner_ = nullptr;
  platform::FatalSignalGuard& guard_;
  std::function<void(const editor::Editor&)> at_wait_;
  std::unique_ptr<State> state_;
  std::vector<std::string> fallback_folders_;
  const platform::Dos* dos_ = nullptr;
};

}  // namespace host
