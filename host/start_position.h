// +LINE[,COLUMN]: the cursor is taken there by the program's own commands, typed by the host
// before anything of the text is shown. The keys go straight into the machine's keyboard, so a
// key script, and a key record, hold only the keys of the person or the script.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/options.h"
#include "platform/host_link.h"

namespace editor {
struct Editor;
}

namespace host {

// The raw codes that take the cursor of a text of line_count lines, just loaded (line 1,
// column 1, line 1 at the top), to start: ^C (page down) while a whole page lies before the
// line and after the view, then ^X (line down) to the line, then ^D (right) to the column. A
// line past the end is the last line; a column past 132 is 132.
std::vector<std::uint8_t> start_keys(StartPosition start, int line_count);

// Wraps the host of a run: once the program waits for its first key with a text loaded, the
// keys of start_keys are queued instead, once; everything else goes to the host it wraps.
class StartPositionHost : public platform::HostLink {
 public:
  StartPositionHost(platform::HostLink& inner, std::optional<StartPosition> start)
      : inner_(inner), start_(start) {}
  // The editor whose text is looked at; nothing is typed until it is given.
  void watch(const editor::Editor& ed) { editor_ = &ed; }

  bool wait_for_input(platform::Machine& machine) override;
  void poll_input(platform::Machine& machine) override;
  void poll_events(platform::Machine& machine) override { inner_.poll_events(machine); }
  void bell() override { inner_.bell(); }
  platform::TimeOfDay time_of_day() override { return inner_.time_of_day(); }

 private:
  // Queues the keys when the text is there and they are still due; true when it queued some.
  [[gnu::cold, gnu::noinline]] bool place(platform::Machine& machine);

  platform::HostLink& inner_;
  std::optional<StartPosition> start_;  // reset once placed
  const editor::Editor* editor_ = nullptr;
};

}  // namespace host
