#include "platform/fatal_signals.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace platform {

namespace {

struct NamedCrash {
  int signal;
  const char* name;
};
constexpr NamedCrash kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
    {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
};
constexpr std::size_t kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr std::size_t kStackBytes = 64 * 1024;
constexpr std::uint64_t kMagic = 0x6564697452657363;  // marks our own Block
constexpr int kMostEntries = 4;  // after this many faults in the handler, die at once
constexpr std::size_t kRites = static_cast<std::size_t>(LastRite::count);

}  // namespace

struct FatalSignalGuard::Block {
  std::uint64_t magic;
  struct {
    Rite rite;
    void* context;
    volatile sig_atomic_t started;
  } steps[kRites];
  volatile sig_atomic_t entries;
};

namespace {
// The stack starts after the Block, aligned for anything.
constexpr std::size_t kStackOffset =
    (sizeof(FatalSignalGuard::Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
    alignof(std::max_align_t);
}  // namespace

FatalSignalGuard::FatalSignalGuard()
    : block_(new unsigned char[kStackOffset + kStackBytes]) {  // aligned for any object
  Block* b = new (block_.get()) Block{};
  b->magic = kMagic;

  stack_t stack{};
  stack.ss_sp = block_.get() + kStackOffset;
  stack.ss_size = kStackBytes;
  ::sigaltstack(&stack, &old_stack_);

  // SA_NODEFER: a fault inside a rite enters the handler again at once, which skips that rite.
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i)
    ::sigaction(kFatalSignals[i].signal, &action, &old_actions_[i]);
}

FatalSignalGuard::~FatalSignalGuard() {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    ::sigaction(kFatalSignals[i].signal, &old_actions_[i], nullptr);
  ::sigaltstack(&old_stack_, nullptr);
}

void FatalSignalGuard::set(LastRite step, Rite rite, void* context) {
  auto& s = reinterpret_cast<Block*>(block_.get())->steps[static_cast<std::size_t>(step)];
  s.rite = nullptr;  // never a rite with another's context
  s.context = context;
  s.rite = rite;
}

// 1. Find the Block below the alternate stack; without it, or after too many faults, just die.
// 2. Run each rite not begun yet, in order.
// 3. Die of the same signal with its default action.
void FatalSignalGuard::on_fatal_signal(int signal) {
  stack_t stack{};
  if (::sigaltstack(nullptr, &stack) == 0 && !(stack.ss_flags & SS_DISABLE) && stack.ss_sp) {
    auto* b = reinterpret_cast<Block*>(static_cast<unsigned char*>(stack.ss_sp) - kStackOffset);
    if (b->magic == kMagic) b->entries = b->entries + 1;
    if (b->magic == kMagic && b->entries <= kMostEntries) {
      for (auto& step : b->steps) {
        if (step.started || !step.rite) continue;
        step.started = 1;
        step.rite(step.context, signal);
      }
    }
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

std::size_t write_within(int fd, const void* data, std::size_t size, int timeout_ms) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, timeout_ms) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
  }
  return done;
}

std::size_t append_text(char* out, std::size_t used, std::size_t capacity, const char* text) {
  while (*text && used + 1 < capacity) out[used++] = *text++;
  if (used < capacity) out[used] = '\0';
  return used;
}

const char* fatal_signal_name(int signal) {
  for (const NamedCrash& c : kFatalSignals)
    if (c.signal == signal) return c.name;
  return "a fatal signal";
}

}  // namespace platform
