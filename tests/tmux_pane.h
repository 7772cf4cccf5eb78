// What the tests that run the built edit binary at a terminal share: a tmux server of their
// own with one pane (80 by 25 unless asked otherwise) running sh in a given folder, typing into it
// and reading it back with capture-pane. The only waits are generous polls for what the pane should
// show.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "edit_binary.h"

namespace test {

// word quoted for sh, whatever it holds.
inline std::string shell_quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line; its standard output.
inline std::string shell_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

inline bool have_tmux() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

class TmuxPane {
 public:
  TmuxPane() = default;
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;
  ~TmuxPane() { close(); }

  // Starts the server named socket with its pane of columns by rows in directory; true once
  // the shell's prompt shows.
  bool open(const std::string& socket, const std::string& directory, int columns = 80,
            int rows = 25) {
    socket_ = socket;
    tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " -s t -c " + shell_quoted(directory) + " " +
         shell_quoted("env PS1='$ ' sh"));
    return wait_for([](const std::string& s) { return s.find('$') != std::string::npos; });
  }
  // Ends the server (the pane's terminal goes away); nothing when it is not running.
  void close() {
    if (!socket_.empty()) tmux("kill-server");
    socket_.clear();
  }

  std::string tmux(const std::string& arguments) {
    return shell_output("env LANG=C.UTF-8 tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  void type(const std::string& text) { tmux("send-keys -t t -l " + shell_quoted(text)); }
  void press(const std::string& keys) { tmux("send-keys -t t " + keys); }
  std::string screen() { return tmux("capture-pane -p -t t"); }

  // Polls the pane for up to ten seconds until it shows what is wanted.
  bool wait_for(const std::function<bool(const std::string&)>& wanted) {
    for (int i = 0; i < 200; ++i) {
      if (wanted(screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_for_text(const std::string& text) {
    return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  // The program the pane's shell runs now (its child), or 0.
  pid_t edit_pid() {
    const int shell_pid = std::stoi(tmux("display -p -t t '#{pane_pid}'"));
    std::istringstream children(read_file("/proc/" + std::to_string(shell_pid) + "/task/" +
                                          std::to_string(shell_pid) + "/children"));
    pid_t child = 0;
    children >> child;
    return child;
  }

 private:
  std::string socket_;
};

}  // namespace test
