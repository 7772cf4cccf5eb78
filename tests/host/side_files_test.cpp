// The files the built edit program writes beside the text, run in a child process: the dumps
// and the key record (never over the file edited, through a rename, never hanging on a FIFO),
// the names of its own files beside a long host name, what a killed save left behind, a save
// over a bind-mounted file (in a mount namespace of the child's own, as root) and host names
// on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "edit_binary.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using test::kEditBinary;
using test::read_file;
using test::write_file;

constexpr int kExitStopped = 35;
constexpr int kExitDumpFailed = 1;
constexpr int kExitBadUsage = 2;
constexpr int kExitScriptUsedUp = 124;
constexpr int kSkipped = 77;  // the child could not set up what the case needs

struct EditRun {
  int status = -1;  // exit status, or 128 + signal
  std::string err;
};

// Ends a child that has not ended by itself long after it should have, so that a hang fails
// the test instead of stopping the suite. Passing never depends on it.
class Watchdog {
 public:
  explicit Watchdog(pid_t pid)
      : thread_([this, pid] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return ended_; }))
            ::kill(pid, SIGKILL);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  std::thread thread_;
};

// A scratch tree: work/ is where edit starts (drive C), home/ its HOME.
struct SideFiles : ::testing::Test {
  fs::path root;
  SideFiles() {
    std::string pattern = (fs::temp_directory_path() / "edit-side-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "work");
    fs::create_directories(root / "home");
  }
  ~SideFiles() override { fs::remove_all(root); }
  fs::path work(const std::string& name = "") const { return root / "work" / name; }

  // Starts edit in work/ with the key script keys; before_exec runs in the child first (its
  // result, when not 0, is the child's status).
  pid_t start(const std::string& keys, std::vector<std::string> words,
              int (*before_exec)(const fs::path& work) = nullptr) {
    write_file(root / "keys", keys);
    words.insert(words.begin(), {kEditBinary, "--keys", (root / "keys").string()});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"HOME=" + (root / "home").string(), "LC_ALL=C.UTF-8"};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).starts_with("PATH=")) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string err = (root / "stderr").string();
    const std::string cwd = work().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err_fd, 2);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      if (before_exec)
        if (const int status = before_exec(cwd)) ::_exit(status);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    return pid;
  }
  EditRun finish(pid_t pid) {
    EditRun run;
    int wstatus = 0;
    if (::waitpid(pid, &wstatus, 0) == pid)
      run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.err = read_file(root / "stderr");
    return run;
  }
  EditRun edit(const std::string& keys, const std::vector<std::string>& words,
               int (*before_exec)(const fs::path& work) = nullptr) {
    const pid_t pid = start(keys, words, before_exec);
    Watchdog watchdog(pid);
    return finish(pid);
  }
  std::vector<std::string> listing(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Whether the child has ended, leaving it to be waited for.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid == pid;
}

std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// --- dumps and the record

TEST_F(SideFiles, NoDumpOrRecordTargetIsAFileOfTheRun) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const std::string text = "precious line\r\n";
  write_file(work("notes.txt"), text);
  fs::create_symlink("notes.txt", work("link.txt"));
  fs::create_directories(work("sub"));
  struct Case {
    std::vector<std::string> words;
    const char* says;
  };
  const Case cases[] = {
      {{"--record", "notes.txt", "notes.txt"}, "--record notes.txt is the file to edit"},
      {{"--screen", "link.txt", "notes.txt"}, "--screen link.txt is the file to edit"},
      {{"--png", "sub/../notes.txt", "NOTES.TXT"}, "--png sub/../notes.txt is the file to edit"},
      {{"--screen", "new.txt", "new.txt"}, "--screen new.txt is the file to edit"},
      {{"--record", (root / "keys").string(), "notes.txt"}, "is the --keys file"},
      {{"--screen", "out", "--png", "./out", "notes.txt"}, "--screen out is the --png file too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    const EditRun run = edit("<C-k>q", c.words);
    EXPECT_EQ(run.status, kExitBadUsage);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(lines_in(run.err), 1u) << run.err;
    EXPECT_EQ(read_file(work("notes.txt")), text);
    EXPECT_EQ(read_file(root / "keys"), "<C-k>q");
    EXPECT_FALSE(fs::exists(work("new.txt")));
    EXPECT_FALSE(fs::exists(work("out")));
  }
}

// A file saved under another name at the prompt is the edited file too when the dumps are
// written: the dump is refused, the saved text stays.
TEST_F(SideFiles, ADumpIsNotWrittenOverTheFileTheTextWasSavedTo) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(work("notes.txt"), "one\r\n");
  const EditRun run = edit("<C-k>xother.txt<CR>", {"--dos", "--screen", "other.txt", "notes.txt"});
  EXPECT_EQ(run.status, kExitDumpFailed);
  EXPECT_NE(run.err.find("other.txt: the edited file"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(work("other.txt")), "one\r\n");
}

// A dump replaces its file through a rename: a link is written through, the mode is kept, no
// temporary file stays; /dev/stdout and a read-only file are as before.
TEST_F(SideFiles, DumpsReplaceTheirFileWhole) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(work("notes.txt"), "one\r\n");
  write_file(work("screen.txt"), std::string(10000, 'x'));
  ::chmod(work("screen.txt").c_str(), 0640);
  fs::create_symlink("screen.txt", work("to-screen"));
  const EditRun run = edit("<End>!", {"--screen", "to-screen", "--png", "pic.png", "notes.txt"});
  EXPECT_EQ(run.status, kExitScriptUsedUp) << run.err;
  const std::string screen = read_file(work("screen.txt"));
  EXPECT_NE(screen.find("\none!"), std::string::npos) << screen;
  EXPECT_EQ(screen.find('x'), std::string::npos) << screen;
  EXPECT_TRUE(fs::is_symlink(work("to-screen")));
  EXPECT_EQ(read_file(work("pic.png")).substr(1, 3), "PNG");
  struct stat st;
  ASSERT_EQ(::stat(work("screen.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(listing(work()),
            (std::vector<std::string>{"notes.txt", "pic.png", "screen.txt", "to-screen"}));
  const EditRun devices = edit(
      "", {"--screen", "/dev/stdout", "--png", "/dev/null", "--record", "/dev/null", "notes.txt"});
  EXPECT_EQ(devices.status, kExitScriptUsedUp) << devices.err;
}

TEST_F(SideFiles, ADumpToAFifoWithoutReaderFailsAtOnce) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(work("f.txt"), "x\r\n");
  ASSERT_EQ(::mkfifo(work("pipe").c_str(), 0600), 0);
  for (const char* option : {"--screen", "--png", "--record"}) {
    SCOPED_TRACE(option);
    const EditRun run = edit("<C-k>q", {option, "pipe", "f.txt"});
    EXPECT_EQ(run.status, std::string(option) == "--record" ? kExitBadUsage : kExitDumpFailed);
    EXPECT_NE(run.err.find("pipe: a FIFO that no process reads"), std::string::npos) << run.err;
    EXPECT_EQ(lines_in(run.err), 1u) << run.err;
  }
}

// A reader that takes nothing: edit waits for it, and SIGTERM ends the wait (status 35). The
// pipe holds one page, less than the picture: the page filled tells that edit waits.
TEST_F(SideFiles, AStopSignalIsHeardWhileADumpWaitsForItsReader) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  std::string text;  // letters that do not compress well, for a picture of some pages
  unsigned seed = 1;
  for (int line = 0; line < 30; ++line) {
    for (int col = 0; col < 80; ++col) {
      seed = seed * 1103515245 + 12345;
      text += static_cast<char>('a' + (seed >> 16) % 26);
    }
    text += "\r\n";
  }
  write_file(work("f.txt"), text);
  ASSERT_EQ(::mkfifo(work("pipe").c_str(), 0600), 0);
  const int reader = ::open(work("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int page = static_cast<int>(::sysconf(_SC_PAGESIZE));
  ASSERT_EQ(::fcntl(reader, F_SETPIPE_SZ, page), page);
  const pid_t pid = start("", {"--png", "pipe", "f.txt"});
  {
    Watchdog watchdog(pid);
    int waiting = 0;
    while (::ioctl(reader, FIONREAD, &waiting) == 0 && waiting < page && !has_ended(pid))
      std::this_thread::yield();
    EXPECT_EQ(waiting, page);
    ::kill(pid, SIGTERM);
    const EditRun run = finish(pid);
    EXPECT_EQ(run.status, kExitStopped) << run.err;
    EXPECT_NE(run.err.find("cannot write the picture: pipe: Terminated"), std::string::npos)
        << run.err;
  }
  ::close(reader);
}

// --- names of edit's own files beside a long host name

TEST_F(SideFiles, HelperFilesOfTheLongestNamesFitTheirFolder) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const std::size_t limit = static_cast<std::size_t>(::pathconf(work().c_str(), _PC_NAME_MAX));
  const std::string name = std::string(limit - 4, 'L') + ".txt";
  struct Case {
    const char* what;
    const char* keys;
    bool hard_link;  // written in place, after a copy of the old bytes
    int status;
  };
  const Case cases[] = {
      {"a save", "new<C-k>x<CR>", false, 0},
      {"an in-place save", "new<C-k>x<CR>", true, 0},
      {"a rescue", "new<Break>", false, kExitStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work());
    fs::create_directories(work());
    write_file(work(name), "body\r\n");
    if (c.hard_link) fs::create_hard_link(work(name), work("twin"));
    const EditRun run = edit(c.keys, {name});
    EXPECT_EQ(run.status, c.status) << run.err;
    std::vector<std::string> files = listing(work());
    if (c.status == kExitStopped) {
      const std::string rescue = name.substr(0, limit - 5) + ".save";
      ASSERT_EQ(files.size(), 2u);
      EXPECT_EQ(files[0], rescue);
      EXPECT_EQ(read_file(work(rescue)), "newbody\r\n");
      EXPECT_NE(run.err.find(rescue), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(read_file(work(name)), "newbody\r\n");
      EXPECT_EQ(files.size(), c.hard_link ? 2u : 1u);
    }
  }
}

// --- what a save that was killed left behind

// Before the program starts: a copy of old bytes that differs from the file stops the run
// with one line; one that holds what the file holds, and temporary files whose process is
// gone, are removed; a user's own NAME.old and another process's temporary file are left.
TEST_F(SideFiles, WhatAKilledSaveLeftIsSeenAtStart) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = ".f.txt.edit-" + std::to_string(gone);
  const std::string alive = ".f.txt.edit-" + std::to_string(::getpid());
  struct Case {
    const char* what;
    std::vector<std::pair<fs::path, std::string>> files;  // besides f.txt, "half"
    int status;
    std::vector<std::string> left;  // in work/ after the run
  };
  const Case cases[] = {
      {"a copy that differs",
       {{"f.txt.old-edit", "old\r\n"}},
       kExitBadUsage,
       {"f.txt", "f.txt.old-edit"}},
      {"a numbered copy in the home folder",
       {{"../home/f.txt.old-edit.2", "old\r\n"}},
       kExitBadUsage,
       {"f.txt"}},
      {"a copy that holds the file",
       {{"f.txt.old-edit", "half\r\n"}},
       kExitScriptUsedUp,
       {"f.txt"}},
      {"the user's own copy",
       {{"f.txt.old", "old\r\n"}},
       kExitScriptUsedUp,
       {"f.txt", "f.txt.old"}},
      {"temporary files",
       {{stale, "new\r\n"}, {stale + ".1", "new\r\n"}, {alive, "new\r\n"}},
       kExitScriptUsedUp,
       {alive, "f.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work());
    fs::remove_all(root / "home");
    fs::create_directories(work());
    fs::create_directories(root / "home");
    write_file(work("f.txt"), "half\r\n");
    for (const auto& [path, bytes] : c.files) write_file(work() / path, bytes);
    const EditRun run = edit("", {"f.txt"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(read_file(work("f.txt")), "half\r\n");
    EXPECT_EQ(listing(work()), c.left);
    if (c.status == kExitBadUsage) {
      EXPECT_EQ(lines_in(run.err), 1u) << run.err;
      EXPECT_NE(run.err.find(c.files[0].first.filename().string() + " holds the old bytes of"),
                std::string::npos)
          << run.err;
    }
  }
}

// --- a file that is a mount point

// In a mount namespace of its own (root only), the child binds src over f.txt: the rename
// over f.txt fails with EBUSY, and the save goes to the file in place.
int bind_src_over_f(const fs::path& work) {
  if (::unshare(CLONE_NEWNS) != 0) return kSkipped;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kSkipped;
  const std::string src = (work / "src").string();
  const std::string f = (work / "f.txt").string();
  return ::mount(src.c_str(), f.c_str(), nullptr, MS_BIND, nullptr) == 0 ? 0 : kSkipped;
}

TEST_F(SideFiles, ABindMountedFileIsSavedInPlace) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  write_file(work("src"), "orig\r\n");
  write_file(work("f.txt"), "");
  const EditRun run = edit("X<C-k>x<CR>", {"f.txt"}, bind_src_over_f);
  if (run.status == kSkipped) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(work("src")), "Xorig\r\n");
  EXPECT_EQ(read_file(work("f.txt")), "");
  EXPECT_EQ(listing(work()), (std::vector<std::string>{"f.txt", "src"}));
}

// --- host names on standard error

TEST_F(SideFiles, HostNamesOnStandardErrorCarryNoControlBytes) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  const std::string name = "\x1b]0;owned\a\x1b[2J.txt";
  write_file(work(name), "a\nb\n");
  const EditRun hint = edit("<C-k>q", {"--dos", name});
  EXPECT_EQ(hint.err,
            "edit: $'\\e'']0;owned'$'\\a\\e''[2J.txt' has Unix line ends (LF only); edit without "
            "--dos reads them as lines\n");
  const EditRun rescue = edit("x<Break>", {"--unix", name});
  EXPECT_EQ(rescue.status, kExitStopped);
  EXPECT_NE(rescue.err.find("$'\\a\\e''[2J.txt.save'"), std::string::npos) << rescue.err;
  const EditRun drive = edit("", {"--drive", "D=\x1b[2J\xff", name});
  EXPECT_EQ(drive.err, "edit: --drive 'D='$'\\e''[2J'$'\\377': no such directory\n");
  // A host path whose folder is not there, named as given.
  const EditRun path = edit("", {"\x1b[2J/x.txt"});
  EXPECT_EQ(path.status, 2);
  EXPECT_EQ(path.err, "edit: $'\\e''[2J/x.txt': no such folder $'\\e''[2J'\n");
  for (const EditRun* run : {&hint, &rescue, &path})
    EXPECT_EQ(run->err.find('\x1b'), std::string::npos);
}

}  // namespace
