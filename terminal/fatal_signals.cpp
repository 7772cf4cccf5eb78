#include "terminal/fatal_signals.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/posix_files.h"

namespace terminal {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGABRT, SIGQUIT,
                                 SIGTRAP, SIGSYS, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};
constexpr std::size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr std::size_t kStackBytes = 64 * 1024;
constexpr std::uint64_t kMagic = 0x6564697452657363;  // marks our own Rescue block

}  // namespace

struct FatalSignalGuard::Rescue {
  std::uint64_t magic;
  int tty;
  termios saved;
  char reset[512];
  std::size_t reset_size;
  const console::ScreenCells* cells;
  bool utf8;
  char text[console::kFinalScreenCapacity];
};

namespace {
// The stack starts after the Rescue, aligned for anything.
constexpr std::size_t kStackOffset =
    (sizeof(FatalSignalGuard::Rescue) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);
}  // namespace

FatalSignalGuard::FatalSignalGuard(int tty, const termios& saved, std::string_view reset,
                                   const console::ScreenCells& cells, bool utf8)
    : block_(new unsigned char[kStackOffset + kStackBytes]) {  // aligned for any object
  Rescue* r = new (block_.get()) Rescue;
  r->magic = kMagic;
  r->tty = tty;
  r->saved = saved;
  r->reset_size = reset.size() < sizeof r->reset ? reset.size() : sizeof r->reset;
  std::memcpy(r->reset, reset.data(), r->reset_size);
  r->cells = &cells;
  r->utf8 = utf8;

  stack_t stack{};
  stack.ss_sp = block_.get() + kStackOffset;
  stack.ss_size = kStackBytes;
  ::sigaltstack(&stack, &old_stack_);

  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i)
    ::sigaction(kFatalSignals[i], &action, &old_actions_[i]);
}

FatalSignalGuard::~FatalSignalGuard() {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    ::sigaction(kFatalSignals[i], &old_actions_[i], nullptr);
  ::sigaltstack(&old_stack_, nullptr);
}

// 1. Find the Rescue below the alternate stack; without it, just die.
// 2. Send the reset bytes and put the terminal modes back.
// 3. Print the screen's text down to its last non-blank row.
// 4. Die of the same signal (SA_RESETHAND has put back the default action).
void FatalSignalGuard::on_fatal_signal(int signal) {
  stack_t stack{};
  if (::sigaltstack(nullptr, &stack) == 0 && !(stack.ss_flags & SS_DISABLE) && stack.ss_sp) {
    auto* r = reinterpret_cast<Rescue*>(static_cast<unsigned char*>(stack.ss_sp) - kStackOffset);
    if (r->magic == kMagic) {
      platform::write_all(STDOUT_FILENO, r->reset, r->reset_size);
      ::tcsetattr(r->tty, TCSANOW, &r->saved);
      const std::size_t size =
          console::format_final_screen(*r->cells, r->utf8, r->text, sizeof r->text);
      platform::write_all(STDOUT_FILENO, r->text, size);
    }
  }
  ::raise(signal);
}

}  // namespace terminal
