// What the tests that run the built `edit` binary share: its path, a run of it, a copy of it that
// another user can run, and whole-file reading and writing on the host.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace test {

#ifdef EDIT_BINARY
inline constexpr const char* kEditBinary = EDIT_BINARY;
#else
inline constexpr const char* kEditBinary = nullptr;  // the binary was not built
#endif

// A copy of the binary in folder, for a test that runs it as another user: the build folder
// may lie where only its owner can enter (a clone inside a home folder of mode 0700). Mode
// 0755; the copy's path, or an empty path when it could not be made.
inline std::filesystem::path copy_of_binary(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  if (!kEditBinary) return {};
  const fs::path copy = folder / "edit";
  std::error_code error;
  fs::copy_file(kEditBinary, copy, fs::copy_options::overwrite_existing, error);
  if (!error) fs::permissions(copy, fs::perms(0755), error);
  return error ? fs::path() : copy;
}

// Starts binary with words in folder, its standard error to folder/err and the environment
// entries env ("NAME=VALUE") added to this process's; the child's pid.
inline pid_t start_program(const char* binary, const std::string& folder,
                           const std::vector<std::string>& words,
                           const std::vector<std::string>& env = {}) {
  std::vector<std::string> text{binary};
  text.insert(text.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& s : text) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string err = folder + "/err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    if (!std::freopen(err.c_str(), "w", stderr) || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(binary, argv.data(), environ);
    ::_exit(127);
  }
  return pid;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct EditRun {
  int status = -1;  // the exit status, or 128 + signal
  std::string err;  // what it wrote to standard error
};

// Runs the program binary (a copy of edit, say) with words in directory cwd, standard input
// from stdin_path, standard output dropped and standard error kept.
inline EditRun run_program(const std::string& binary, const std::vector<std::string>& words,
                           const std::filesystem::path& cwd,
                           const std::string& stdin_path = "/dev/null") {
  namespace fs = std::filesystem;
  EditRun run;
  std::string scratch = (fs::temp_directory_path() / "edit-run-XXXXXX").string();
  if (binary.empty() || !::mkdtemp(scratch.data())) return run;
  const fs::path err_path = fs::path(scratch) / "stderr";
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& s : argv_text) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.err = read_file(err_path);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return run;
}

// Runs edit so (run_program).
inline EditRun run_edit(const std::vector<std::string>& words, const std::filesystem::path& cwd,
                        const std::string& stdin_path = "/dev/null") {
  return run_program(kEditBinary ? kEditBinary : "", words, cwd, stdin_path);
}

}  // namespace test
