// The host of a headless run: keys come from a key script, one at a time, only when the
// program waits for one (so nothing can drain the script ahead of the program), the clock is
// virtual and bells are counted. No terminal is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/key_script.h"
#include "platform/host_link.h"
#include "platform/machine.h"

namespace host {

class ScriptHost : public platform::HostLink {
 public:
  // recorder, when given, receives every key as it is fed.
  explicit ScriptHost(std::vector<ScriptKey> keys, KeyScriptWriter* recorder = nullptr)
      : keys_(std::move(keys)), recorder_(recorder) {}

  // Feeds the next key of the script (a code, or Ctrl-Break raised); false when the script is
  // used up, which makes the machine end the run.
  bool wait_for_input(platform::Machine& machine) override;
  void bell() override { ++bells_; }
  // The virtual clock: starts at midnight and advances one hundredth with every reading.
  platform::TimeOfDay time_of_day() override;

  // True once the program asked for a key after the last one was fed.
  bool used_up() const { return used_up_; }
  std::size_t keys_fed() const { return next_; }
  int bells() const { return bells_; }

 private:
  std::vector<ScriptKey> keys_;
  KeyScriptWriter* recorder_;
  std::size_t next_ = 0;
  bool used_up_ = false;
  int bells_ = 0;
  std::uint32_t ticks_ = 0;
};

}  // namespace host
