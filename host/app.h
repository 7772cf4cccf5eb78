// The program edit as a whole: the command line, the machine with DOS, the run time, the
// console and the editor, run at the terminal or headless from a key script, the screen
// written out at the end, and the exit status.
#pragma once

#include <string>
#include <vector>

namespace host {

inline constexpr int kExitScriptUsedUp = 124;  // a key script ran out while the program waited
inline constexpr int kExitStopped = 35;        // SIGTERM, SIGHUP or a hang-up ended the run
inline constexpr int kExitDumpFailed = 1;  // a clean run whose --screen, --png or --record failed

// Runs edit with the words after the program name; returns the exit status. Messages about
// the command line go to standard error as one line each.
int run_edit(const std::vector<std::string>& words);

}  // namespace host
