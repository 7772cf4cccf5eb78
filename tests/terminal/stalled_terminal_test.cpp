// A terminal that stops taking output (a paused terminal, a stalled link): its output is
// stopped at the terminal itself (tcflow), so every write of the program would wait for ever.
// SIGTERM must still end the run with the changed text rescued, and the program must not wait
// for ever to give the terminal back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>

#include "edit_binary.h"
#include "pty_output.h"
#include "test_host.h"

namespace {

namespace fs = std::filesystem;
using test::kEditBinary;

// edit FILE in folder at a pseudo-terminal of 80 by 25 of its own.
class StalledPty {
 public:
  StalledPty(const fs::path& folder, const std::string& file) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::setenv("TERM", "xterm", 1);
      const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      ::execl(kEditBinary, kEditBinary, file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~StalledPty() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_.text(); }
  void type(std::string_view bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }

  bool read_until(std::string_view wanted, std::size_t offset = 0) {
    return output_.read_until(master_, wanted, offset);
  }

  // Stops the terminal's output where the program writes it, as a paused terminal does.
  bool stop_output() {
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    return slave_ >= 0 && ::tcflow(slave_, TCOOFF) == 0;
  }

  // The status once the program has ended (128 + signal for a signal), or -1 when it is still
  // running after a generous bound: only a program that hangs takes that long.
  int wait_for_end() {
    for (int i = 0; i < 400; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 50);
    }
    return -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  test::PtyOutput output_;
};

TEST(StalledTerminal, AStopSignalStillRescuesTheText) {
  if (!kEditBinary) GTEST_SKIP() << "edit was not built";
  test::TempDir dir;
  std::string text;
  for (int i = 1; i <= 500; ++i) text += "line " + std::to_string(i) + "\r\n";
  dir.write("notes.txt", text);
  StalledPty pty(dir.path(), "notes.txt");
  ASSERT_GT(pty.pid(), 0);
  ASSERT_TRUE(pty.read_until("C:NOTES.TXT"));
  const std::size_t typed = pty.output().size();
  pty.type("X");  // a change, and its frame seen
  ASSERT_TRUE(pty.read_until("X", typed));
  ASSERT_TRUE(pty.stop_output());
  pty.type("\x03\x03\x03");  // pages, whose frames can no longer be written
  ::kill(pty.pid(), SIGTERM);
  EXPECT_EQ(pty.wait_for_end(), 35) << "SIGTERM was not taken while the terminal was stopped";
  EXPECT_EQ(dir.read("notes.txt.save"), "X" + text);
}

}  // namespace
