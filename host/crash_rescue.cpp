#include "host/crash_rescue.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "editor/saved_file.h"
#include "host/rescue.h"
#include "platform/posix_files.h"

namespace host {

namespace {

constexpr int kMostPlaces = 4;
constexpr int kMaxSuffix = 999;  // as create_new_file: ".save" ... ".save.999"
constexpr std::size_t kPathRoom = PATH_MAX;
constexpr std::size_t kSuffixRoom = 16;  // ".save.999" and the terminating zero
constexpr mode_t kRescueMode = 0600;

// Appends the decimal digits of n.
std::size_t append_number(char* out, std::size_t used, std::size_t capacity, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0 && used + 1 < capacity) out[used++] = digits[--count];
  if (used < capacity) out[used] = '\0';
  return used;
}

}  // namespace

// A place: the folder and the edited file's name, as a path, and how much of the name fits the
// folder's name limit with a suffix after it.
struct CrashRescue::State {
  const editor::Editor* ed = nullptr;
  editor::FileSpec parts;  // the edited file's name when the places were noted
  editor::Spec64 loaded;
  bool noted = false;
  platform::TextForm form;  // how the edited file is saved
  struct Place {
    char path[kPathRoom + kSuffixRoom];
    std::size_t folder_size;  // up to and with the '/'
    std::size_t name_size;
    std::size_t name_max;
  } places[kMostPlaces];
  int place_count = 0;
  char buffer[64 * 1024];  // lines gathered for one write
  std::size_t buffered = 0;
  char message[kPathRoom + 256];
  bool said = false;
};

CrashRescue::CrashRescue(platform::FatalSignalGuard& guard,
                         std::function<void(const editor::Editor&)> at_wait)
    : guard_(guard), at_wait_(std::move(at_wait)), state_(new State) {
  guard_.set(platform::LastRite::keep_text, keep_text, state_.get());
  guard_.set(platform::LastRite::report, report, state_.get());
}

CrashRescue::~CrashRescue() {
  guard_.set(platform::LastRite::keep_text, nullptr, nullptr);
  guard_.set(platform::LastRite::report, nullptr, nullptr);
}

void CrashRescue::watch(const editor::Editor* ed, const std::vector<std::string>& fallback_folders,
                        const platform::Dos* dos) {
  state_->ed = nullptr;
  fallback_folders_ = fallback_folders;
  dos_ = dos;
  state_->noted = false;
  if (ed) note_places();  // before the first wait: a crash in the load has a place too
  state_->ed = ed;
}

// The names are compared as the bytes of their copies (two calls of the library's memcmp, not
// ten comparisons of strings inlined: bench/pty_footprint.py down 40 30 35: 7 lines of code a
// key here compared name by name). Bytes alike are names alike; bytes past a name's end that
// differ only note the places once more.
bool CrashRescue::wait_for_input(platform::Machine& machine) {
  if (const editor::Editor* ed = state_->ed) {
    // No padding: every byte compared is a byte of the names.
    static_assert(std::has_unique_object_representations_v<editor::FileSpec> &&
                  std::has_unique_object_representations_v<editor::Spec64>);
    if (!state_->noted || std::memcmp(&ed->spec_parts, &state_->parts, sizeof state_->parts) != 0 ||
        std::memcmp(&ed->loaded_spec, &state_->loaded, sizeof state_->loaded) != 0) [[unlikely]]
      note_places();
    if (at_wait_) at_wait_(*ed);
  }
  return inner_->wait_for_input(machine);
}

// The places of rescue_bases, each cut to what the handler can use. Rites are off meanwhile.
void CrashRescue::note_places() {
  State& s = *state_;
  const editor::Editor* ed = s.ed;
  s.ed = nullptr;
  s.place_count = 0;
  if (ed) {
    s.parts = ed->spec_parts;
    s.loaded = ed->loaded_spec;
  }
  const std::string host_file = ed ? editor::edited_host_file(*ed) : "";
  s.form = dos_ && !host_file.empty() ? dos_->save_form(host_file) : platform::TextForm{};
  for (const std::string& base : rescue_bases(host_file, fallback_folders_)) {
    if (s.place_count == kMostPlaces || base.size() >= kPathRoom) continue;
    State::Place& p = s.places[s.place_count++];
    std::memcpy(p.path, base.data(), base.size());
    p.path[base.size()] = '\0';
    const std::string folder = platform::directory_of(base);
    p.folder_size = base.size() - platform::name_of(base).size();
    p.name_size = base.size() - p.folder_size;
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    p.name_max = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
  }
  s.noted = true;
  s.ed = ed;
}

// 1. Nothing to do for an unchanged text.
// 2. At each place: a new file base.save (.save.1, ...), the name cut so that it fits with
//    its suffix; the lines written as a save writes them; flushed. A place that does not take
//    it all loses its part and the next is tried.
void CrashRescue::keep_text(void* context, int signal) {
  State& s = *static_cast<State*>(context);
  const editor::Editor* ed = s.ed;
  if (!ed || !ed->modified) return;  // 1.
  std::size_t m = 0;
  auto say = [&](const char* text) {
    m = platform::append_text(s.message, m, sizeof s.message, text);
  };
  say("edit: stopped by ");
  say(platform::fatal_signal_name(signal));
  const std::size_t prefix = m;
  say("; the changed text could not be saved (the rescue itself failed)\n");
  s.said = true;
  for (int i = 0; i < s.place_count; ++i) {  // 2.
    State::Place& p = s.places[i];
    int fd = -1;
    for (int n = 0; n <= kMaxSuffix && fd < 0; ++n) {
      std::size_t suffix_size = 5 + (n == 0 ? 0 : n < 10 ? 2 : n < 100 ? 3 : 4);
      std::size_t name = p.name_size;
      if (name + suffix_size > p.name_max)
        name = p.name_max > suffix_size ? p.name_max - suffix_size : 0;
      std::size_t at = p.folder_size + name;
      at = platform::append_text(p.path, at, sizeof p.path, ".save");
      if (n > 0) {
        at = platform::append_text(p.path, at, sizeof p.path, ".");
        at = append_number(p.path, at, sizeof p.path, n);
      }
      fd = ::open(p.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kRescueMode);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) continue;
    bool ok = true;
    s.buffered = 0;
    auto flush = [&] {
      ok = ok && platform::write_within(fd, s.buffer, s.buffered, 0) == s.buffered;
      s.buffered = 0;
    };
    editor::for_each_saved_line(*ed, [&](const editor::LineNode& n) {
      const std::string_view text = n.text.view();
      // A byte takes up to three in UTF-8; then the line end.
      if (s.buffered + text.size() * 3 + 2 > sizeof s.buffer) flush();
      for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (s.form.utf8 && b >= 0x80) {
          const platform::Utf8& u = platform::kUpperHalfUtf8[b - 0x80];
          std::memcpy(s.buffer + s.buffered, u.bytes.data(), u.size);
          s.buffered += u.size;
        } else {
          s.buffer[s.buffered++] = c;
        }
      }
      if (!s.form.lf_line_ends) s.buffer[s.buffered++] = '\r';
      s.buffer[s.buffered++] = '\n';
    });
    flush();
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
      ::unlink(p.path);
      continue;
    }
    char folder[kPathRoom];
    const std::size_t folder_size = p.folder_size > 1 ? p.folder_size - 1 : p.folder_size;
    std::memcpy(folder, p.path, folder_size);
    folder[folder_size] = '\0';
    const int dir = ::open(folder_size ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    m = prefix;
    say("; the changed text is saved in ");
    say(p.path);
    say("\n");
    return;
  }
  m = prefix;
  say("; the changed text could not be saved anywhere\n");
}

void CrashRescue::report(void* context, int) {
  State& s = *static_cast<State*>(context);
  if (s.said) platform::write_within(STDERR_FILENO, s.message, std::strlen(s.message), 1000);
}

}  // namespace host
