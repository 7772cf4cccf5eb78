// --window in the terminal program. The window front end links SDL2, which loads its video
// drivers at run time and so needs a dynamic program; edit itself stays static (fast to start,
// small in memory) and hands a --window run to the window program, edit-window, which is the
// same program linked with the window. It replaces this process (exec), so the run keeps its
// process id, standard streams and words.
#pragma once

#include <string>
#include <vector>

namespace host {

inline constexpr const char* kWindowProgram = "edit-window";

// Where the window program is looked for, in order, for the program at self (the path of
// /proc/self/exe): beside it (a build folder, or an install that keeps both in one place),
// then in the install's libexec folder as reached from self's folder (an install moved as a
// whole), then where it was installed.
std::vector<std::string> window_program_places(const std::string& self);

// Runs the window program of the first place that holds one with words as they are (the
// words after the program name). Returns only when it could not, with a one-line message.
std::string exec_window_program(const std::vector<std::string>& words);

}  // namespace host
