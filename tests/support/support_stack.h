// A machine and run time for run-time tests: the shared script host and test machine, and a
// temporary host directory mounted as drive C (removed with the stack).
#pragma once

#include <string>
#include <string_view>

#include "support/runtime.h"
#include "test_host.h"

namespace test {

struct SupportStack {
  // The command tail is set before the run time splits it.
  explicit SupportStack(std::string_view command_tail = {})
      : tail_set((machine.dos().set_command_tail(command_tail), true)) {}

  TestMachine test_machine;
  platform::Machine& machine = test_machine.machine;
  TempDir dir;
  bool mounted = machine.dos().mount('C', dir.path()) && machine.dos().set_current("C:\\");
  bool tail_set;
  support::Runtime runtime{machine};

  std::string rom_log() const { return std::string(machine.rom().log()); }
  // A file's bytes in the mounted directory ("<missing>" when there is none).
  std::string file(std::string_view name) const { return dir.read(name).value_or("<missing>"); }
};

}  // namespace test
