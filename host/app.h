// The program edit as a whole: the command line, the machine with DOS, the run time, the
// console and the editor, run at the terminal or headless from a key script, the screen
// written out at the end, and the exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace editor {
struct Editor;
}

namespace host {

inline constexpr int kExitScriptUsedUp = 124;  // a key script ran out while the program waited
inline constexpr int kExitStopped = 35;        // a stop signal or a hang-up ended the run
inline constexpr int kExitDumpFailed = 1;  // a clean run whose --screen, --png or --record failed

// What a test build may do inside a run: at_key_wait is called at every wait for a key (to
// crash on purpose, say). The program itself sets none.
struct RunHooks {
  std::function<void(const editor::Editor&)> at_key_wait;
};

// Runs edit with the words after the program name; returns the exit status. Messages about
// the command line go to standard error as one line each.
int run_edit(const std::vector<std::string>& words, const RunHooks& hooks = {});

}  // namespace host
