// Real faults met by the built edit program, each run twice in a child process:
//
//  - headless, from a key script that ends while the program waits after the failed save:
//    it must still run (status 124, not killed), the final screen must show the text still
//    marked as changed (" * " on the status line, the typed text in it), and drive C must
//    hold exactly what it held before, byte for byte and mode for mode, with no temporary
//    file left.
//  - at a pseudo-terminal of its own, for the message: after a failed save the message
//    "Error Writing " + name stays on the status line through a pause of 2 seconds and is
//    then drawn over, and a key script cannot stop inside that pause (keys are taken only
//    when the program waits, and the pause only reads the clock). So the test waits for the
//    bell that comes with the message and then sends SIGTERM, which the program acts on at
//    its next clock reading inside the pause: the screen it prints as it ends is the one
//    with the message, and the changed text is rescued. Nothing is timed by the test; it
//    only takes that a signal sent at the bell arrives within those 2 seconds.
//
// As root, permission bits do not stop writes into a folder: that case drops to an ordinary
// user in the child, and is skipped where that is impossible.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

#include "edit_binary.h"
#include "pty_output.h"

namespace {

namespace fs = std::filesystem;

using test::kEditBinary;
using test::read_file;
using test::write_file;

constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 93;       // the child could not become an ordinary user
constexpr int kStillPrivileged = 94;  // ... or still may write where it must not
constexpr int kExitStopped = 35;
constexpr int kExitDumpFailed = 1;  // a clean run whose dump or record could not be written
constexpr int kExitScriptUsedUp = 124;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "edit-fault-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path_, ignored))
      if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Every entry under root, hidden ones too, by relative path: "dir" or the mode and bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    const std::string name = fs::relative(e.path(), root).string();
    entries[name] = S_ISDIR(st.st_mode)
                        ? "dir"
                        : std::to_string(st.st_mode & 07777) + " " + read_file(e.path());
  }
  return entries;
}

// How the child is set up before it becomes edit.
struct ChildSetup {
  fs::path cwd;
  rlim_t size_limit = RLIM_INFINITY;
  bool as_user = false;           // as root: become an ordinary user (the tree is given to it)
  fs::path binary = kEditBinary;  // for that user: a copy it can reach (copy_of_binary)
  fs::path must_not_write;        // as that user: a folder it must not be able to write
  fs::path home;                  // HOME, where a rescue goes last (never the real one)
  unsigned alarm = 0;             // seconds after which a program that hangs is ended by SIGALRM
};

// Gives the tree to the ordinary user when the test runs as root.
void hand_over(const fs::path& tree) {
  if (::geteuid() != 0) return;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(tree))
    (void)::lchown(e.path().c_str(), kNobody, kNobody);
  (void)::chown(tree.c_str(), kNobody, kNobody);
}

// The child's last steps, after fork: become the user, take the limit, let SIGXFSZ kill as
// it does by default (edit must ignore it itself), go to cwd and run edit. Only calls that are
// safe after fork.
[[noreturn]] void become_edit(const ChildSetup& setup, char* const argv[], char* const envp[]) {
  if (setup.as_user && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(kCannotDrop);
    if (::access(setup.must_not_write.c_str(), W_OK) == 0) ::_exit(kStillPrivileged);
  }
  const rlimit limit{setup.size_limit, setup.size_limit};
  if (setup.size_limit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(SIGXFSZ, &action, nullptr);
  if (::chdir(setup.cwd.c_str()) != 0) ::_exit(126);
  if (setup.alarm) ::alarm(setup.alarm);
  ::execve(setup.binary.c_str(), argv, envp);
  ::_exit(127);
}

struct Words {
  explicit Words(const std::vector<std::string>& words) : text{kEditBinary} {
    text.insert(text.end(), words.begin(), words.end());
    for (std::string& s : text) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  char* const* argv() { return pointers.data(); }
  std::vector<std::string> text;
  std::vector<char*> pointers;
};

// The environment with TERM and the locale set for the pseudo-terminal, and HOME.
struct Environment {
  explicit Environment(const fs::path& home) {
    for (char** e = environ; *e; ++e) {
      const std::string_view v = *e;
      if (!v.starts_with("TERM=") && !v.starts_with("LC_") && !v.starts_with("LANG=") &&
          !v.starts_with("HOME="))
        text.emplace_back(v);
    }
    text.emplace_back("HOME=" + home.string());
    text.emplace_back("TERM=xterm");
    text.emplace_back("LC_ALL=C.UTF-8");
    for (std::string& s : text) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  char* const* envp() { return pointers.data(); }
  std::vector<std::string> text;
  std::vector<char*> pointers;
};

int wait_status(pid_t pid) {
  int wstatus = 0;
  if (::waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

struct ChildRun {
  int status = -1;     // exit status, or 128 + signal
  std::string err;     // standard error
  std::string output;  // what was sent to the terminal (terminal runs)
};

// A headless run: standard input and output /dev/null, standard error kept.
ChildRun run_headless(const ChildSetup& setup, const std::vector<std::string>& words,
                      const fs::path& err_path) {
  Words w(words);
  Environment env(setup.home);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    become_edit(setup, w.argv(), env.envp());
  }
  ::close(err);
  ChildRun run;
  run.status = wait_status(pid);
  run.err = read_file(err_path);
  return run;
}

// edit at a pseudo-terminal of 80 by 25 of our own; standard error to a file.
class Pty {
 public:
  Pty(const ChildSetup& setup, const std::vector<std::string>& words, const fs::path& err_path) {
    Words w(words);
    Environment env(setup.home);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::dup2(err, 2);
      become_edit(setup, w.argv(), env.envp());
    }
    ::close(err);
  }
  ~Pty() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      wait_status(pid_);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void type(std::string_view bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }

  bool read_until(std::string_view wanted, std::size_t offset = 0) {
    return output_.read_until(master_, wanted, offset);
  }
  // Reads to the end of the output and waits for the program's end.
  int finish() {
    read_until(std::string(1, '\0') + "never");
    status_ = wait_status(pid_);
    return status_;
  }
  const std::string& output() const { return output_.text(); }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  test::PtyOutput output_;
};

// --- the saves that fail

std::string big_text() {
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    std::string line = "Line " + std::to_string(i) + " ";
    text += line + std::string(100 - line.size(), 'x') + "\r\n";
  }
  return text;
}

struct Fault {
  const char* name;
  std::function<void(const fs::path& tree)> set_up;  // beyond notes.txt
  std::string notes;                                 // the edited file, C:\NOTES.TXT
  std::string answer;                                // typed at "File ? " ("" = Enter)
  std::string dos_path;                              // the name the message gives
  std::string status_name;                           // and the status line
  std::string rescue;  // where the rescue goes, relative to the tree (the current directory)
  rlim_t size_limit;
  bool as_user;
};

void no_more(const fs::path&) {}

std::vector<Fault> faults() {
  return {
      // More than the limit; the screen dump stays below it. The rescue is partial: the
      // limit holds for it too.
      {"a file size limit", no_more, big_text(), "", "C:\\NOTES.TXT", "C:NOTES.TXT",
       "notes.txt.save", 8192, false},
      // The rescue cannot go beside the new file either.
      {"a folder without write permission",
       [](const fs::path& tree) {
         fs::create_directory(tree / "ro");
         write_file(tree / "ro" / "old.txt", "kept\r\n");
         ::chmod((tree / "ro").c_str(), 0555);
       },
       "hello\r\n", "RO\\NEW.TXT", "C:\\RO\\NEW.TXT", "C:NEW.TXT", "new.txt.save", RLIM_INFINITY,
       true},
      {"a name that is a folder",
       [](const fs::path& tree) {
         fs::create_directory(tree / "backup.dir");
         write_file(tree / "backup.dir" / "a.txt", "a\r\n");
       },
       "hello\r\n", "BACKUP.DIR", "C:\\BACKUP.DIR", "C:BACKUP.DIR", "backup.dir.save",
       RLIM_INFINITY, false},
      // No folder to put the rescue beside.
      {"a drive that is not mounted", no_more, "hello\r\n", "B:\\X.TXT", "B:\\X.TXT", "B:X.TXT",
       "x.txt.save", RLIM_INFINITY, false},
  };
}

// Makes the tree for a fault; false (with the reason) when it cannot be tested here.
struct Prepared {
  TempDir tree, scratch;
  ChildSetup setup;
};

void prepare(const Fault& f, Prepared& p) {
  write_file(p.tree.path() / "notes.txt", f.notes);
  f.set_up(p.tree.path());
  p.setup.cwd = p.tree.path();
  p.setup.size_limit = f.size_limit;
  p.setup.as_user = f.as_user;
  p.setup.must_not_write = p.tree.path() / "ro";
  p.setup.home = p.scratch.path() / "home";
  fs::create_directory(p.setup.home);
  if (!f.as_user) return;
  p.setup.binary = test::copy_of_binary(p.scratch.path());
  hand_over(p.tree.path());
  hand_over(p.scratch.path());
}

std::string row(const std::string& screen, int n) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line);) ++i;
  return line;
}

TEST(Faults, AFailedSaveLosesNothing) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  for (const Fault& f : faults()) {
    SCOPED_TRACE(f.name);
    Prepared p;
    prepare(f, p);
    const auto before = snapshot(p.tree.path());
    const fs::path screen = p.scratch.path() / "screen";
    const fs::path keys = p.scratch.path() / "keys";
    write_file(keys, "X<C-k>s" + f.answer + "<Enter>");
    const ChildRun run = run_headless(p.setup, {"--keys", keys, "--screen", screen, "notes.txt"},
                                      p.scratch.path() / "err");
    if (run.status == kCannotDrop || run.status == kStillPrivileged) {
      std::cout << "[  SKIPPED ] " << f.name << ": cannot become an ordinary user here\n";
      continue;
    }
    EXPECT_EQ(run.status, kExitScriptUsedUp) << run.err;
    const std::string shown = read_file(screen);
    const std::string status = row(shown, 1);
    EXPECT_NE(status.find(" INS        " + f.status_name + " "), std::string::npos) << shown;
    EXPECT_TRUE(status.ends_with("  *")) << shown;
    EXPECT_TRUE(
        row(shown, 3).starts_with(("X" + f.notes.substr(0, f.notes.find('\r'))).substr(0, 40)))
        << shown;
    EXPECT_EQ(snapshot(p.tree.path()), before);
  }
}

// At a terminal: the message during the pause, then SIGTERM there. The message reaches the
// terminal (in the screen printed at the end); the text is rescued; the old files are as they
// were.
TEST(Faults, TheMessageShowsAndAStopThenRescuesTheText) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  for (const Fault& f : faults()) {
    SCOPED_TRACE(f.name);
    Prepared p;
    prepare(f, p);
    auto files = snapshot(p.tree.path());
    const fs::path err = p.scratch.path() / "err";
    Pty pty(p.setup, {"--dos", "notes.txt"}, err);  // the MS-DOS form throughout
    ASSERT_TRUE(pty.started());
    if (!pty.read_until("C:NOTES.TXT")) {
      const int status = pty.finish();
      if (status == kCannotDrop || status == kStillPrivileged) {
        std::cout << "[  SKIPPED ] " << f.name << ": cannot become an ordinary user here\n";
        continue;
      }
      FAIL() << "no screen, status " << status << "\n" << read_file(err);
    }
    const std::size_t typed = pty.output().size();
    pty.type("X\x0bs" + f.answer + "\r");
    ASSERT_TRUE(pty.read_until("\a", typed)) << "no bell";
    const std::size_t bell = pty.output().find('\a', typed);
    ::kill(pty.pid(), SIGTERM);
    EXPECT_EQ(pty.finish(), kExitStopped) << read_file(err);
    EXPECT_NE(pty.output().find("Error Writing " + f.dos_path, bell), std::string::npos)
        << testing::PrintToString(pty.output().substr(bell));

    const std::string text = "X" + f.notes;
    const fs::path rescue = p.tree.path() / f.rescue;
    const std::string saved = read_file(rescue);
    std::string said = read_file(err);
    if (f.size_limit != RLIM_INFINITY) {
      // The limit holds everywhere: the part beside the file is kept, the one in the home
      // folder removed.
      const fs::path home = p.setup.home / f.rescue;
      EXPECT_EQ(saved, text.substr(0, f.size_limit));
      EXPECT_EQ(said,
                "edit: stopped by SIGTERM; the changed text could not be saved whole "
                "anywhere (" +
                    rescue.string() + ": File too large; " + home.string() +
                    ": File too large); only 8192 of " + std::to_string(text.size()) +
                    " bytes of it are saved in " + rescue.string() + "\n");
      EXPECT_EQ(fs::exists(home), false);
    } else {
      EXPECT_EQ(saved, text);
      EXPECT_EQ(said,
                "edit: stopped by SIGTERM; the changed text is saved in " + rescue.string() + "\n");
    }
    files[f.rescue] = "384 " + saved;  // 0600
    EXPECT_EQ(snapshot(p.tree.path()), files);
  }
}

// --- saves that a rename would get wrong

std::string thousand_lines() {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "line %04d of the document\r\n", i);
    text += line;
  }
  return text;
}

struct InPlaceCase {
  const char* name;
  std::function<void(const fs::path& tree)> set_up;  // after notes.txt is written
  const char* keys;
  bool as_user;  // the tree given to the ordinary user first, then set_up
  rlim_t size_limit;
  bool saved;  // else notes.txt stays as it was
};

// Where a rename would change the file, or is not allowed, the save writes it in place: the
// same file (inode, owner, group, mode) with the new text, or, when the new text cannot be
// written whole, the old file byte for byte. No copy of the old bytes is left anywhere (the
// home folder is where it goes when the folder takes no new file).
TEST(Faults, SavesThatARenameWouldGetWrongKeepTheFile) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const auto read_only = [](const fs::path& tree) { ::chmod(tree.c_str(), 0555); };
  const InPlaceCase cases[] = {
      {"a second hard link",
       [](const fs::path& tree) { fs::create_hard_link(tree / "notes.txt", tree / "other.txt"); },
       "X<C-k>x<Enter>", false, RLIM_INFINITY, true},
      {"another user's file in a sticky shared folder",
       [](const fs::path& tree) {
         (void)::chown((tree / "notes.txt").c_str(), 0, 0);
         ::chmod((tree / "notes.txt").c_str(), 0666);
         (void)::chown(tree.c_str(), 0, 0);
         ::chmod(tree.c_str(), 01777);
       },
       "X<C-k>x<Enter>", true, RLIM_INFINITY, true},
      {"a folder that takes no new file", read_only, "X<C-k>x<Enter>", true, RLIM_INFINITY, true},
      {"a folder that takes no new file, under a file size limit", read_only,
       "X<C-k>s<Enter><C-k>q", true, 10 * 1024, false},
      {"a file that may be written but not read",
       [](const fs::path& tree) { ::chmod((tree / "notes.txt").c_str(), 0200); }, "y<C-k>x<Enter>",
       true, RLIM_INFINITY, false},
  };
  const std::string old = thousand_lines();
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tree, scratch;
    const fs::path notes = tree.path() / "notes.txt";
    write_file(notes, old);
    write_file(scratch.path() / "keys", c.keys);
    ChildSetup setup;
    setup.cwd = tree.path();
    setup.size_limit = c.size_limit;
    setup.as_user = c.as_user;
    setup.home = scratch.path() / "home";
    fs::create_directory(setup.home);
    if (c.as_user) {
      setup.binary = test::copy_of_binary(scratch.path());
      hand_over(tree.path());
      hand_over(scratch.path());
      setup.must_not_write = scratch.path() / "root-only";
      fs::create_directory(setup.must_not_write);
      ::chmod(setup.must_not_write.c_str(), 0755);
    }
    c.set_up(tree.path());
    struct stat before, after;
    ASSERT_EQ(::stat(notes.c_str(), &before), 0);
    const auto files = snapshot(tree.path());
    const ChildRun run = run_headless(
        setup, {"--keys", (scratch.path() / "keys").string(), "notes.txt"}, scratch.path() / "err");
    if (run.status == kCannotDrop || run.status == kStillPrivileged) {
      std::cout << "[  SKIPPED ] " << c.name << ": cannot become an ordinary user here\n";
      continue;
    }
    EXPECT_EQ(run.status, c.saved ? 0 : kExitScriptUsedUp) << run.err;
    ::chmod(tree.path().c_str(), 0755);
    ASSERT_EQ(::stat(notes.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.saved) {
      ::chmod(notes.c_str(), 0644);
      EXPECT_EQ(read_file(notes), "X" + old);
      if (before.st_nlink > 1) {
        EXPECT_EQ(read_file(tree.path() / "other.txt"), "X" + old);
      }
    } else {
      EXPECT_EQ(snapshot(tree.path()), files);
    }
    EXPECT_EQ(snapshot(setup.home), (std::map<std::string, std::string>{}));
  }
}

// A FIFO (nobody writes to it) or a link to a device is no file: the "Can't find" question,
// at once, where reading would block or never end. The key script ends at the question. (A
// program that hangs all the same is ended by an alarm long after, so the test fails.)
TEST(Faults, AFifoOrADeviceIsNotAFileToEdit) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  for (const char* kind : {"fifo", "device"}) {
    SCOPED_TRACE(kind);
    TempDir tree, scratch;
    const fs::path file = tree.path() / "p.txt";
    if (std::string_view(kind) == "fifo")
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    else
      fs::create_symlink("/dev/zero", file);
    write_file(scratch.path() / "keys", "");
    ChildSetup setup;
    setup.cwd = tree.path();
    setup.home = scratch.path();
    setup.alarm = 60;
    const fs::path screen = scratch.path() / "screen";
    const ChildRun run = run_headless(
        setup, {"--keys", (scratch.path() / "keys").string(), "--screen", screen, "p.txt"},
        scratch.path() / "err");
    EXPECT_EQ(run.status, kExitScriptUsedUp) << run.err;
    EXPECT_EQ(row(read_file(screen), 1), "Can't find C:\\P.TXT");
  }
}

// --- a file that cannot be read

// The "Can't find" question, as for any file that cannot be opened; answered N the program
// ends with 0, answered Y it starts a new empty text. The file is never touched: a save of
// the new text onto it fails, as it may not be written either.
TEST(Faults, AFileWithoutReadPermissionIsAskedAbout) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  struct Case {
    const char* keys;
    int status;
    std::vector<std::string> rows;  // the first rows of the final screen
  };
  const Case cases[] = {
      {"", kExitScriptUsedUp, {"Can't find C:\\NOTES.TXT", "Is this a new file ? (Y/N)"}},
      {"n", 0, {"Can't find C:\\NOTES.TXT", "Is this a new file ? (Y/N)"}},
      {"yabc<C-k>x<Enter>",
       kExitScriptUsedUp,
       {" L:   1  C:  4  INS        C:NOTES.TXT   HELP: HelpKey                      *",
        "----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----",
        "abc" + std::string(76, ' ') + "<", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir tree, scratch;
    write_file(tree.path() / "notes.txt", "secret\r\n");
    ::chmod((tree.path() / "notes.txt").c_str(), 0);
    write_file(scratch.path() / "keys", c.keys);
    const fs::path screen = scratch.path() / "screen";
    ChildSetup setup;
    setup.cwd = tree.path();
    const ChildRun run = run_headless(
        setup, {"--keys", (scratch.path() / "keys").string(), "--screen", screen, "notes.txt"},
        scratch.path() / "err");
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string shown = read_file(screen);
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(row(shown, static_cast<int>(i) + 1), c.rows[i]) << shown;
    struct stat st;
    ASSERT_EQ(::stat((tree.path() / "notes.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
    ::chmod((tree.path() / "notes.txt").c_str(), 0600);
    EXPECT_EQ(snapshot(tree.path()),
              (std::map<std::string, std::string>{{"notes.txt", "384 secret\r\n"}}));
  }
}

// A dump or the record that cannot be written (here: past a file size limit that the short
// message on standard error stays below) is said in one line; a run that ended well then gives
// status 1, any other keeps its status.
TEST(Faults, AFailedDumpOrRecordIsSaid) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  std::string moves;
  for (int i = 0; i < 60; ++i) moves += "<Right>";  // a record of 420 bytes
  struct Case {
    std::string keys;
    std::vector<std::string> words;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {moves + "<C-k>q",
       {"--record", "rec"},
       kExitDumpFailed,
       "edit: cannot write the key record: File too large\n"},
      {moves + "<Break>",
       {"--record", "rec"},
       kExitStopped,
       "edit: cannot write the key record: File too large\n"},
      {"<C-k>q", {"--png", "p.png"}, kExitDumpFailed, "edit: cannot write the picture: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    TempDir tree, scratch;
    write_file(tree.path() / "notes.txt", "text\r\n");
    write_file(scratch.path() / "keys", c.keys);
    ChildSetup setup;
    setup.cwd = tree.path();
    setup.size_limit = 256;
    std::vector<std::string> words{"--keys", (scratch.path() / "keys").string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back("notes.txt");
    const ChildRun run = run_headless(setup, words, scratch.path() / "err");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.said)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(read_file(tree.path() / "notes.txt"), "text\r\n");
  }
}

}  // namespace
