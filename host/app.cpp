#include "host/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "console/console.h"
#include "console/font.h"
#include "console/screen_reader.h"
#include "editor/editor.h"
#include "editor/line_ring.h"
#include "editor/main_loop.h"
#include "host/headless_signals.h"
#include "host/host_paths.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/rescue.h"
#include "host/screen_dump.h"
#include "host/script_host.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/posix_files.h"
#include "support/runtime.h"
#include "terminal/terminal_host.h"
#ifdef EDIT_WINDOW
#include "window/window_host.h"
#endif

namespace host {

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "edit: %.*s\n", static_cast<int>(message.size()), message.data());
  return kExitBadUsage;
}

std::string working_directory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The whole of a file, or of standard input for "-", up to limit bytes; nothing when it cannot
// be read or holds more (it is read no further).
std::optional<std::string> read_all(const std::string& path, std::size_t limit,
                                    std::string& error) {
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      if (fd != STDIN_FILENO) ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) {
      error = "more than " + std::to_string(limit) + " bytes, the most a key script may hold";
      if (fd != STDIN_FILENO) ::close(fd);
      return std::nullopt;
    }
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return text;
}

// The machine and everything over it, built in the order they depend on each other.
struct Session {
  Session(platform::HostLink& host, const Options& options)
      : machine(host, console::glyph_table.data()) {
    // Nothing here reads the ROM's byte log or the port log (tests do); keep the one from
    // growing in a long session, and let the glyph writer skip the other.
    machine.rom().set_log_capacity(0);
    machine.set_port_log(false);
    for (const DriveMount& d : options.drives)
      mounted = mounted && machine.dos().mount(d.letter, d.directory);
    current_ok = machine.dos().set_current(options.current);
    machine.dos().set_unix_text(options.unix_text);
    machine.dos().set_command_tail(options.command_tail);
    machine.dos().set_fallback_folders(platform::fallback_folders(working_directory()));
    runtime = std::make_unique<support::Runtime>(machine, options.heap_bytes);
    console = std::make_unique<console::Console>(machine, *runtime);
    editor = std::make_unique<editor::Editor>(*console, *runtime);
  }
  // Runs the program to its end: its exit code, or stopped when no key will ever come.
  int run(int stopped) {
    try {
      return editor::run_program(*editor);
    } catch (const platform::InputExhausted&) {
      return stopped;
    }
  }

  // When the program has ended DOS takes its memory back: free what the text still holds.
  ~Session() { editor::free_text(*editor); }

  platform::Machine machine;
  bool mounted = true;
  bool current_ok = false;
  std::unique_ptr<support::Runtime> runtime;
  std::unique_ptr<console::Console> console;
  std::unique_ptr<editor::Editor> editor;
};

// Without --unix, a file with Unix line ends was read as one line: say so, naming it as the
// user would (relative to the working directory when it lies below it).
void hint_unix_line_ends(const platform::Dos& dos) {
  const std::optional<std::string>& path = dos.unix_file_read();
  if (!path) return;
  std::error_code ignored;
  std::string name = std::filesystem::relative(*path, working_directory(), ignored).string();
  if (name.empty() || name.starts_with("..")) name = *path;
  std::fprintf(stderr, "edit: %s has Unix line ends (LF only); edit --unix reads them as lines\n",
               name.c_str());
}

// Writes --screen and --png; false when either failed (said on standard error).
bool write_dumps(const Options& options, const platform::Machine& machine,
                 const console::ScreenReader& reader) {
  bool ok = true;
  auto report = [&ok](const std::string& what, const std::string& error) {
    if (error.empty()) return;
    std::fprintf(stderr, "edit: cannot write the %s: %s\n", what.c_str(), error.c_str());
    ok = false;
  };
  if (options.screen)
    report("screen text", write_text_file(*options.screen, screen_text(machine.video(), reader)));
  if (options.png) report("picture", write_png(*options.png, machine.video()));
  return ok;
}

// 1. Build the machine over the host; mount the drives and go to the current directory.
// 2. At a terminal, take it; run the program.
// 3. Stopped by a signal (stop_signal() names it; taken by the host, not in a handler, so any
//    call is safe here): status 35. Stopped so, or ended by a Ctrl-Break (status 35 from the
//    program, after its halt report): rescue a changed text.
// 4. Give the terminal back, then say where the text went and whether --unix would help.
// 5. Write the dumps; the status is the program's (or the run's end).
int run_session(const Options& options, platform::HostLink& link, terminal::TerminalHost* terminal,
                const console::ScreenReader& reader, int stopped,
                const std::function<int()>& stop_signal) {
  auto session = std::make_unique<Session>(link, options);
  if (!session->mounted) return fail("cannot mount a drive of --drive");
  if (!session->current_ok) return fail("--cd " + options.current + ": no such directory");
  if (terminal) {
    const std::string error = terminal->start(session->machine);
    if (!error.empty()) return fail(error);
  }
  int status = session->run(stopped);
  int signal = stop_signal();
  if (signal) status = kExitStopped;
  if (!signal && session->machine.break_taken()) signal = SIGINT;
  std::optional<Rescue> rescue;
  if (signal && session->editor->modified)
    rescue = rescue_text(*session->editor, session->machine.dos().fallback_folders());
  if (terminal) terminal->stop();
  if (rescue) std::fprintf(stderr, "%s\n", rescue_report(signal, *rescue).c_str());
  for (const std::string& notice : session->machine.dos().notices())
    std::fprintf(stderr, "edit: %s\n", notice.c_str());
  hint_unix_line_ends(session->machine.dos());
  std::fflush(stderr);
  if (!write_dumps(options, session->machine, reader) && status == 0) status = kExitDumpFailed;
  return status;
}

std::unique_ptr<KeyScriptWriter> open_record(const Options& options, std::string& error) {
  if (!options.record) return nullptr;
  const int fd = ::open(options.record->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "--record " + *options.record + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<KeyScriptWriter>(fd);
}

#ifdef EDIT_WINDOW
// --window: the machine's screen in a window of its own, titled; a key script given is typed
// into it first. The window stays open until the dumps are written.
int run_in_window(const Options& options, std::optional<KeyScript>& script,
                  platform::KeyRecorder* recorder, const console::ScreenReader& reader,
                  const std::string& title) {
  window::WindowHost link(recorder,
                          script ? std::move(script->keys) : std::vector<platform::Key>{});
  const std::string error = link.open(title, options.scale);
  if (!error.empty()) return fail(error);
  return run_session(options, link, nullptr, reader, kExitStopped,
                     [&link] { return link.stop_signal(); });
}
#endif

}  // namespace

int run_edit(const std::vector<std::string>& words) {
  // A file size limit is a write error the program reports, not a reason to die.
  std::signal(SIGXFSZ, SIG_IGN);

  ParsedOptions parsed = parse_options(words, working_directory());
  if (!parsed.error.empty()) return fail(parsed.error);
  Options& options = parsed.options;
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }
#ifndef EDIT_WINDOW
  if (options.window) return fail("this build has no window (--window needs SDL2)");
#endif
  const std::string title = options.file ? *options.file + " - edit" : "edit";
  const std::string host_path_error = take_host_path(options, working_directory());
  if (!host_path_error.empty()) return fail(host_path_error);

  std::optional<KeyScript> script;
  if (options.keys) {
    std::string error;
    const std::optional<std::string> text = read_all(*options.keys, kMaxKeyScriptBytes, error);
    if (!text) return fail("--keys " + *options.keys + ": " + error);
    script = parse_key_script(*text);
    if (script->error) {
      const KeyScriptError& e = *script->error;
      return fail(*options.keys + ":" + std::to_string(e.at.line) + ":" +
                  std::to_string(e.at.column) + ": " + e.message);
    }
  } else if (!options.window && (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))) {
    return fail("standard input and output must be a terminal (or give --keys FILE)");
  }

  std::string error;
  const std::unique_ptr<KeyScriptWriter> recorder = open_record(options, error);
  if (!error.empty()) return fail(error);

  const console::ScreenReader reader;
  int status = 0;
  if (options.window) {
#ifdef EDIT_WINDOW
    status = run_in_window(options, script, recorder.get(), reader, title);
#endif
  } else if (script) {
    ScriptHost keys(std::move(script->keys), recorder.get());
    HeadlessSignals link(keys);
    status = run_session(options, link, nullptr, reader, kExitScriptUsedUp,
                         [&link] { return link.stop_signal(); });
  } else {
    terminal::TerminalHost link(reader, recorder.get());
    status = run_session(options, link, &link, reader, kExitStopped,
                         [&link] { return link.stop_signal(); });
  }
  // The record is said to have failed as a dump is.
  if (recorder && !recorder->flush()) {
    std::fprintf(stderr, "edit: cannot write the key record: %s\n", recorder->error().c_str());
    if (status == 0) status = kExitDumpFailed;
  }
  return status;
}

}  // namespace host
