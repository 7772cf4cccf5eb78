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
#include "editor/saved_file.h"
#include "host/crash_rescue.h"
#include "host/headless_signals.h"
#include "host/host_paths.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/rescue.h"
#include "host/screen_dump.h"
#include "host/script_host.h"
#include "host/start_position.h"
#include "host/window_launch.h"
#include "platform/dos.h"
#include "platform/fatal_signals.h"
#include "platform/file_replace.h"
#include "platform/machine.h"
#include "platform/posix_files.h"
#include "platform/quoted_name.h"
#include "support/runtime.h"
#include "terminal/terminal_host.h"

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
    machine.dos().set_unix_text(!options.dos_text);
    machine.dos().set_command_tail(program_command_tail(options, machine.dos()));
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

// With --dos, a file with Unix line ends was read as one line: say so, naming it as the user
// would (relative to the working directory when it lies below it). "" when not.
std::string unix_line_ends_hint(const platform::Dos& dos) {
  const std::optional<std::string>& path = dos.unix_file_read();
  if (!path) return "";
  std::error_code ignored;
  std::string name = std::filesystem::relative(*path, working_directory(), ignored).string();
  if (name.empty() || name.starts_with("..")) name = *path;
  return "edit: " + platform::quoted_name(name) +
         " has Unix line ends (LF only); edit without --dos reads them as lines\n";
}

// The host file the command line names for the program (its first word), "" without one or
// where its drive or folder does not exist.
std::string file_to_edit(const Options& options, const platform::Dos& dos) {
  const std::string& tail = options.command_tail;
  const std::size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  const std::string word = tail.substr(start, tail.find(' ', start) - start);
  return dos.host_path(word).value_or("");
}

// Refuses to start over a file that a killed save may have left half written: one line that
// names the copy of its old bytes, or "".
std::string check_unfinished_saves(const std::string& host_file, const platform::Dos& dos) {
  if (host_file.empty()) return "";
  const std::vector<std::string> copies =
      platform::unfinished_saves(host_file, dos.fallback_folders());
  if (copies.empty()) return "";
  const std::string more =
      copies.size() > 1 ? " (and " + std::to_string(copies.size() - 1) + " more copies)" : "";
  return platform::quoted_name(copies[0]) + more + " holds the old bytes of " +
         platform::quoted_name(host_file) +
         " from a save that did not finish, which may have left it half written: compare the "
         "two, keep the right one and remove the copy, then start edit again";
}

// Writes --screen and --png, never over the file edited (host_file, the one the command line
// named; or the one the text was saved to last). The status: status as it is, 1 when a dump
// of a run that ended with 0 failed, 35 when a stop signal came while a reader was awaited.
int write_dumps(const Options& options, Session& session, const std::string& host_file,
                const console::ScreenReader& reader, int status) {
  const std::string saved_to = editor::edited_host_file(*session.editor);
  const std::vector<std::string>& fallback = session.machine.dos().fallback_folders();
  bool ok = true;
  int signal = 0;
  auto write = [&](const char* what, const std::string& path, auto bytes_of) {
    DumpWrite result;
    std::string error;
    if ((!host_file.empty() && platform::same_file(path, host_file)) ||
        (!saved_to.empty() && platform::same_file(path, saved_to)))
      result.error = platform::quoted_name(path) + ": the edited file, not written over";
    else if (const std::string bytes = bytes_of(error); !error.empty())
      result.error = error;
    else
      result = write_dump(path, bytes, fallback);
    if (result.error.empty()) return;
    std::fprintf(stderr, "edit: cannot write the %s: %s\n", what, result.error.c_str());
    ok = false;
    if (result.signal) signal = result.signal;
  };
  if (options.screen)
    write("screen text", *options.screen,
          [&](std::string&) { return screen_text(session.machine.video(), reader); });
  if (options.png && !signal)
    write("picture", *options.png,
          [&](std::string& error) { return png_file(session.machine.video(), error); });
  if (signal) return kExitStopped;
  return !ok && status == 0 ? kExitDumpFailed : status;
}

// 1. At a terminal, take it; run the program over the session built for it. A crash from here
//    on rescues a changed text (crash_rescue.h).
// 2. Stopped by a signal (stop_signal() names it; taken by the host, not in a handler, so any
//    call is safe here): status 35. Stopped so, or ended by a Ctrl-Break (status 35 from the
//    program, after its halt report): rescue a changed text.
// 3. Give the terminal back, then say where the text went and whether leaving out --dos would
//    help.
// 4. Write the dumps; the status is the program's (or the run's end). The session ends here,
//    while its front end is still there.
int run_session(std::unique_ptr<Session> session, const Options& options,
                const std::string& host_file, terminal::TerminalHost* terminal, CrashRescue& crash,
                platform::FatalSignalGuard& guard, const console::ScreenReader& reader, int stopped,
                const std::function<int()>& stop_signal) {
  struct Unwatch {
    CrashRescue& crash;
    ~Unwatch() { crash.watch(nullptr); }
  } unwatch{crash};
  crash.watch(session->editor.get(), session->machine.dos().fallback_folders(),
              &session->machine.dos());
  if (terminal) {
    const std::string error = terminal->start(session->machine, &guard);
    if (!error.empty()) return fail(error);
  }
  int status = session->run(stopped);
  int signal = stop_signal();
  if (signal) status = kExitStopped;
  if (!signal && session->machine.break_taken()) signal = SIGINT;
  std::optional<Rescue> rescue;
  if (signal && session->editor->modified)
    rescue =
        rescue_text(*session->editor, session->machine.dos().fallback_folders(),
                    session->machine.dos().save_form(editor::edited_host_file(*session->editor)));
  std::string messages;
  if (rescue) messages += rescue_report(signal, *rescue) + "\n";
  for (const std::string& notice : session->machine.dos().notices())
    messages += "edit: " + notice + "\n";
  messages += unix_line_ends_hint(session->machine.dos());
  if (terminal)
    terminal->stop(messages);
  else
    std::fputs(messages.c_str(), stderr);
  std::fflush(stderr);
  return write_dumps(options, *session, host_file, reader, status);
}

// The record is written as keys come, so it is opened as it is (checked before not to be a
// file of the run). Opened without blocking, so that a FIFO no process reads is refused at
// once; then its writes block as a terminal's do.
std::unique_ptr<KeyScriptWriter> open_record(const Options& options, std::string& error) {
  if (!options.record) return nullptr;
  const int fd = ::open(options.record->c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "--record " + platform::quoted_name(*options.record) + ": " +
            (errno == ENXIO ? "a FIFO that no process reads" : std::strerror(errno));
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<KeyScriptWriter>(fd);
}

// --window: the machine's screen in a window of its own, titled; a key script given is typed
// into it first. The window stays open until the dumps are written.
int run_in_window(std::unique_ptr<Session> session, const Options& options,
                  const std::string& host_file, std::optional<KeyScript>& script,
                  platform::KeyRecorder* recorder, CrashRescue& crash,
                  platform::FatalSignalGuard& guard, const console::ScreenReader& reader,
                  const std::string& title, const OpenWindow& open_window) {
  WindowRequest request;
  request.recorder = recorder;
  if (script) request.keys = std::move(script->keys);
  request.title = title;
  request.scale = options.scale;
  std::string error;
  const std::unique_ptr<WindowFrontEnd> window = open_window(std::move(request), error);
  if (!window) return fail(error);
  crash.attach(window->link());
  return run_session(std::move(session), options, host_file, nullptr, crash, guard, reader,
                     kExitStopped, [&window] { return window->stop_signal(); });
}

}  // namespace

int run_edit(const std::vector<std::string>& words, const RunHooks& hooks,
             const OpenWindow& open_window) {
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
  if (options.window && !open_window) {
#ifdef EDIT_HAS_WINDOW_PROGRAM
    return fail(exec_window_program(words));
#else
    return fail("this build has no window (--window needs SDL2)");
#endif
  }
  const std::string title = options.file ? *options.file + " - edit" : "edit";
  const std::string host_path_error = take_host_path(options, working_directory());
  if (!host_path_error.empty()) return fail(host_path_error);

  std::optional<KeyScript> script;
  if (options.keys) {
    std::string error;
    const std::optional<std::string> text = read_all(*options.keys, kMaxKeyScriptBytes, error);
    if (!text) return fail("--keys " + platform::quoted_name(*options.keys) + ": " + error);
    script = parse_key_script(*text);
    if (script->error) {
      const KeyScriptError& e = *script->error;
      return fail(platform::quoted_name(*options.keys) + ":" + std::to_string(e.at.line) + ":" +
                  std::to_string(e.at.column) + ": " + e.message);
    }
  } else if (!options.window && (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))) {
    return fail("standard input and output must be a terminal (or give --keys FILE)");
  }

  // 1. Build the machine; mount the drives and go to the current directory.
  // 2. Check the files the run writes besides the text against the file it edits, and that
  //    file against what a killed save may have left; only then open the record.
  // 3. Build the front end and run.
  platform::FatalSignalGuard guard;
  CrashRescue crash(guard, hooks.at_key_wait);
  StartPositionHost start(crash, options.start);
  auto session = std::make_unique<Session>(start, options);  // 1.
  start.watch(*session->editor);
  if (!session->mounted) return fail("cannot mount a drive of --drive");
  if (!session->current_ok)
    return fail("--cd " + platform::quoted_name(options.current) + ": no such directory");
  const std::string host_file = file_to_edit(options, session->machine.dos());  // 2.
  std::string error = check_dump_targets(options, host_file);
  if (error.empty()) error = check_unfinished_saves(host_file, session->machine.dos());
  if (!error.empty()) return fail(error);
  const std::unique_ptr<KeyScriptWriter> recorder = open_record(options, error);
  if (!error.empty()) return fail(error);

  const console::ScreenReader reader;  // 3.
  int status = 0;
  if (options.window) {
    status = run_in_window(std::move(session), options, host_file, script, recorder.get(), crash,
                           guard, reader, title, open_window);
  } else if (script) {
    ScriptHost keys(std::move(script->keys), recorder.get());
    HeadlessSignals signals(keys);
    crash.attach(signals);
    status = run_session(std::move(session), options, host_file, nullptr, crash, guard, reader,
                         kExitScriptUsedUp, [&signals] { return signals.stop_signal(); });
  } else {
    terminal::TerminalHost terminal(reader, recorder.get());
    crash.attach(terminal);
    status = run_session(std::move(session), options, host_file, &terminal, crash, guard, reader,
                         kExitStopped, [&terminal] { return terminal.stop_signal(); });
  }
  // The record is said to have failed as a dump is.
  if (recorder && !recorder->flush()) {
    std::fprintf(stderr, "edit: cannot write the key record: %s\n", recorder->error().c_str());
    if (status == 0) status = kExitDumpFailed;
  }
  return status;
}

}  // namespace host
