#include "terminal/crash_restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace terminal {

namespace {
// A terminal that takes nothing for this long is not waited for any more.
constexpr int kPatienceMs = 1000;
}  // namespace

CrashRestore::CrashRestore(platform::FatalSignalGuard& guard, int tty, const termios& saved,
                           int file_flags, std::string_view reset, const ScreenChanges& changes,
                           bool utf8)
    : guard_(guard),
      tty_(tty),
      saved_(saved),
      file_flags_(file_flags),
      changes_(changes),
      utf8_(utf8) {
  reset_size_ = reset.size() < sizeof reset_ ? reset.size() : sizeof reset_;
  std::memcpy(reset_, reset.data(), reset_size_);
  guard_.set(platform::LastRite::give_back_terminal, give_back, this);
}

CrashRestore::~CrashRestore() {
  guard_.set(platform::LastRite::give_back_terminal, nullptr, nullptr);
}

// 1. Send the reset bytes and put the terminal modes back.
// 2. Print the screen's text down to its last non-blank row.
// 3. Standard output blocks again, as it was found.
void CrashRestore::give_back(void* context, int) {
  auto* r = static_cast<CrashRestore*>(context);
  platform::write_within(STDOUT_FILENO, r->reset_, r->reset_size_, kPatienceMs);
  ::tcsetattr(r->tty_, TCSANOW, &r->saved_);
  const std::size_t size =
      console::format_final_screen(r->changes_.cells(), r->utf8_, r->text_, sizeof r->text_);
  platform::write_within(STDOUT_FILENO, r->text_, size, kPatienceMs);
  if (r->file_flags_ >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, r->file_flags_);
}

}  // namespace terminal
