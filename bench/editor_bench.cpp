// The editor's own cost per key: whole headless runs of the program over the machine, with the
// workloads of the peer comparison (open a 2,730-line file and go to its end and back; 100
// pages down and up; type 5,000 characters with Enter after every 70 and save; 2,000 cursor
// downs), built from the same files and keys.
//
// Each iteration is one run, from an empty machine to the program's end. The counters:
//   us_per_key     CPU microseconds of the process from the first wait for a key to the end,
//                  divided by the keys (the drawing of each key included, as in the peer
//                  figures; start-up excluded)
//   start_us       CPU microseconds until the program first waits for a key: start-up, loading
//                  and the first screen
//   rom_bytes_per_key, video_writes_per_key  what each key sent to the ROM console and how
//                  many stores, fills and moves it made in video memory
// The benchmarks named ...WithScreen also bring a terminal's screen up to date after every key
// as the terminal host does (the changed cells decoded, the bytes for an xterm made), within
// the key's time; those named ...Cold first push the caches' contents out with other data
// before each key (outside the key's time), as a person's pause between keys lets other
// programs do. Their counter:
//   key_us         CPU microseconds from handing a key over to the screen's bytes being made
//   term_bytes_per_key  the bytes a terminal would get for each key
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "editor/editor.h"
#include "editor/main_loop.h"
#include "platform/dos.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "terminal/screen_changes.h"
#include "terminal/terminal_output.h"

namespace {

// --- the files, made as the peer comparison makes them (same generator, same bytes)

constexpr int kBigLines = 2730;
constexpr int kLineWidth = 132;
constexpr int kProseChars = 5000;
constexpr int kProseWidth = 70;

constexpr std::string_view kWords[] = {
    "the",   "quick",   "brown",  "fox",    "jumps", "over",  "a",    "lazy", "dog",
    "while", "seven",   "plain",  "text",   "files", "wait",  "on",   "the",  "disk",
    "for",   "an",      "editor", "that",   "draws", "each",  "line", "once", "and",
    "keeps", "the",     "cursor", "where",  "the",   "user",  "left", "it,",  "column",
    "by",    "column,", "page",   "by",     "page,", "until", "the",  "work", "is",
    "saved", "and",     "the",    "screen", "is",    "clear", "again"};
constexpr std::size_t kWordCount = std::size(kWords);

// A small fixed generator, so the files never change between runs.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : x_(seed) {}
  std::uint32_t next() {
    x_ = (x_ * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return x_ >> 8;
  }

 private:
  std::uint32_t x_;
};

// A line of exactly width characters made of words, starting with start, with no blank at
// either end.
std::string fill(std::size_t width, Lcg& rng, std::string line = {}) {
  while (line.size() < width) {
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += kWords[rng.next() % kWordCount];
  }
  line.resize(width);
  if (line.back() == ' ') line.back() = '.';
  return line;
}

std::vector<std::string> big_lines() {
  Lcg rng(2730);
  std::vector<std::string> lines;
  char number[8];
  for (int n = 1; n <= kBigLines; ++n) {
    std::snprintf(number, sizeof number, "%04d ", n);
    lines.push_back(fill(kLineWidth, rng, number));
  }
  return lines;
}

std::vector<std::string> prose_lines() {
  Lcg rng(70);
  std::vector<std::string> lines;
  for (int left = kProseChars; left > 0; left -= kProseWidth) {
    std::string line = fill(static_cast<std::size_t>(std::min(kProseWidth, left)), rng);
    if (line.back() == ' ') line.back() = '.';
    lines.push_back(line);
  }
  return lines;
}

const std::vector<std::string> kSmallLines = {"NOTES", "", "A short file to type into.",
                                              "Its last line."};

std::string crlf_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// --- the workloads as raw key codes

constexpr std::uint8_t ctrl(char letter) {
  return static_cast<std::uint8_t>(letter & 0x1F);
}

struct Workload {
  std::string file_name;
  std::string file_text;
  std::vector<std::uint8_t> keys;
  std::string expected;  // the file after the run
};

Workload open_end_top() {
  std::string text = crlf_text(big_lines());
  return {"BIG.TXT", text, {ctrl('Q'), 'C', ctrl('Q'), 'R', ctrl('K'), 'Q'}, text};
}

Workload pages() {
  Workload w{"BIG.TXT", crlf_text(big_lines()), {}, {}};
  w.keys.insert(w.keys.end(), 100, ctrl('C'));
  w.keys.insert(w.keys.end(), 100, ctrl('R'));
  w.keys.insert(w.keys.end(), {ctrl('K'), 'Q'});
  w.expected = w.file_text;
  return w;
}

Workload typing() {
  Workload w{"NOTES.TXT", crlf_text(kSmallLines), {}, {}};
  std::vector<std::string> saved = prose_lines();
  for (const std::string& line : saved) {
    w.keys.insert(w.keys.end(), line.begin(), line.end());
    w.keys.push_back('\r');
  }
  w.keys.insert(w.keys.end(), {ctrl('K'), 'X', '\r'});  // Enter keeps the name offered
  saved.insert(saved.end(), kSmallLines.begin(), kSmallLines.end());
  w.expected = crlf_text(saved);
  return w;
}

Workload cursor_downs() {
  Workload w{"BIG.TXT", crlf_text(big_lines()), {}, {}};
  w.keys.insert(w.keys.end(), 2000, ctrl('X'));
  w.keys.insert(w.keys.end(), {ctrl('K'), 'Q'});
  w.expected = w.file_text;
  return w;
}

// --- one run

double cpu_microseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// What the bench adds to each key besides the program's own work.
struct KeyWork {
  bool screen = false;  // bring a terminal's screen up to date, as the terminal host does
  bool cold = false;    // push the caches' contents out before each key
};

// The terminal host's screen work without a terminal: the changed cells, then the frame.
class BenchScreen {
 public:
  BenchScreen() : output_(terminal::xterm_caps(), true) { frame_.reserve(1 << 16); }
  std::size_t paint(platform::Machine& machine) {
    const std::uint32_t rows = changes_.refresh(machine.video());
    terminal::TerminalOutput::Cursor cursor;
    cursor.row = machine.rom().shown_row();
    cursor.column = machine.rom().shown_column();
    cursor.shape = machine.rom().cursor_shape();
    frame_.clear();
    if (changes_.delta_known())
      output_.frame(cursor, frame_, changes_.delta());
    else
      output_.frame(changes_.cells(), cursor, frame_, rows);
    benchmark::DoNotOptimize(frame_.data());
    return frame_.size();
  }

 private:
  console::ScreenReader reader_;
  terminal::ScreenChanges changes_{reader_};
  terminal::TerminalOutput output_;
  std::string frame_;
};

// Writes over a buffer larger than the caches.
void push_caches_out() {
  static std::vector<std::uint64_t> other(64u << 20 >> 3);
  for (std::size_t i = 0; i < other.size(); i += 8) other[i] += i;
  benchmark::ClobberMemory();
}

// Hands the program one key each time it waits for one, as a person (and the peer harness)
// does: nothing is typed ahead. Notes the CPU time and the machine's counters when the
// program first waits.
class BenchHost : public platform::HostLink {
 public:
  BenchHost(const std::vector<std::uint8_t>& keys, KeyWork work) : keys_(keys), work_(work) {}

  bool wait_for_input(platform::Machine& machine) override {
    if (work_.screen) {
      const std::size_t bytes = screen_.paint(machine);
      if (next_ > 0) term_bytes += bytes;
    }
    if (next_ > 0) key_us += cpu_microseconds() - key_began_;
    if (next_ == 0) {
      first_wait_cpu = cpu_microseconds();
      first_wait_rom_bytes = machine.rom().log().size();
      first_wait_video = machine.video().generation();
    }
    if (next_ == keys_.size()) return false;
    if (work_.cold) push_caches_out();
    key_began_ = cpu_microseconds();
    machine.push_key(keys_[next_++]);
    return true;
  }
  void bell() override { ++bells; }
  platform::TimeOfDay time_of_day() override {
    const std::uint32_t t = ticks_++;
    return {static_cast<std::uint8_t>(t / 360000 % 24), static_cast<std::uint8_t>(t / 6000 % 60),
            static_cast<std::uint8_t>(t / 100 % 60), static_cast<std::uint8_t>(t % 100)};
  }

  std::size_t keys_fed() const { return next_; }

  double first_wait_cpu = 0;
  std::size_t first_wait_rom_bytes = 0;
  std::uint64_t first_wait_video = 0;
  int bells = 0;
  double key_us = 0;  // from each key handed over to the program's next wait
  std::size_t term_bytes = 0;

 private:
  const std::vector<std::uint8_t>& keys_;
  KeyWork work_;
  BenchScreen screen_;
  double key_began_ = 0;
  std::size_t next_ = 0;
  std::uint32_t ticks_ = 0;
};

// A directory under /tmp, removed with its files when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "edit-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct RunFigures {
  double start_us = 0, keys_us = 0, key_us = 0, term_bytes = 0;
  double rom_bytes = 0, video_writes = 0;
  std::size_t keys = 0;
  std::string error;  // empty when the run did what the workload expects
};

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a machine over a fresh directory holding the workload's file, runs the program on it
// to its end and checks that the file ended as expected.
RunFigures run_once(const Workload& w, KeyWork work) {
  TempDir dir;
  {
    std::ofstream out(dir.file(w.file_name), std::ios::binary);
    out << w.file_text;
  }
  BenchHost host(w.keys, work);
  const double begin = cpu_microseconds();
  platform::Machine machine(host, console::glyph_table.data());
  machine.rom().set_log_capacity(0);  // as the host program runs it
  machine.set_port_log(false);
  machine.dos().mount('C', dir.path());
  machine.dos().set_current("C:\\");
  machine.dos().set_command_tail(" " + w.file_name);
  support::Runtime runtime(machine);
  console::Console console(machine, runtime);
  editor::Editor ed(console, runtime);
  int code = -1;
  try {
    code = editor::run_program(ed);
  } catch (const platform::InputExhausted&) {
    code = 124;
  }
  const double end = cpu_microseconds();

  RunFigures f;
  f.keys = host.keys_fed();
  f.start_us = host.first_wait_cpu - begin;
  f.keys_us = end - host.first_wait_cpu;
  f.key_us = host.key_us;
  f.term_bytes = static_cast<double>(host.term_bytes);
  f.rom_bytes = static_cast<double>(machine.rom().log().size() - host.first_wait_rom_bytes);
  f.video_writes = static_cast<double>(machine.video().generation() - host.first_wait_video);
  if (code != 0) f.error = "the program ended with " + std::to_string(code);
  if (f.keys != w.keys.size()) f.error = "the program took " + std::to_string(f.keys) + " keys";
  if (read_file(dir.file(w.file_name)) != w.expected) f.error = "the file is not as expected";
  // The program leaves its lines to DOS; give the nodes back so that nothing leaks across runs.
  if (ed.end_node != nullptr && ed.end_node->next != nullptr) {
    editor::LineNode* n = ed.end_node->next;
    while (n != ed.end_node) {
      editor::LineNode* next = n->next;
      runtime.heap().destroy(n, editor::kLineNodeCost);
      n = next;
    }
    runtime.heap().destroy(ed.end_node, editor::kLineNodeCost);
  }
  return f;
}

void run_workload(benchmark::State& state, const Workload& w, KeyWork work = {}) {
  RunFigures total;
  for (auto _ : state) {
    const RunFigures f = run_once(w, work);
    if (!f.error.empty()) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    total.start_us += f.start_us;
    total.keys_us += f.keys_us;
    total.key_us += f.key_us;
    total.term_bytes += f.term_bytes;
    total.rom_bytes += f.rom_bytes;
    total.video_writes += f.video_writes;
    total.keys += f.keys;
  }
  const auto keys = static_cast<double>(total.keys);
  const auto runs = static_cast<double>(state.iterations());
  state.counters["keys"] = keys / runs;
  state.counters["us_per_key"] = total.keys_us / keys;
  state.counters["start_us"] = total.start_us / runs;
  state.counters["rom_bytes_per_key"] = total.rom_bytes / keys;
  state.counters["video_writes_per_key"] = total.video_writes / keys;
  if (work.screen || work.cold) {
    state.counters["key_us"] = total.key_us / keys;
    state.counters["term_bytes_per_key"] = total.term_bytes / keys;
  }
}

void BM_OpenEndTopQuit(benchmark::State& state) {
  static const Workload w = open_end_top();
  run_workload(state, w);
}
BENCHMARK(BM_OpenEndTopQuit)->Unit(benchmark::kMillisecond);

void BM_PagesDownAndUp(benchmark::State& state) {
  static const Workload w = pages();
  run_workload(state, w);
}
BENCHMARK(BM_PagesDownAndUp)->Unit(benchmark::kMillisecond);

void BM_TypeAndSave(benchmark::State& state) {
  static const Workload w = typing();
  run_workload(state, w);
}
BENCHMARK(BM_TypeAndSave)->Unit(benchmark::kMillisecond);

void BM_CursorDowns(benchmark::State& state) {
  static const Workload w = cursor_downs();
  run_workload(state, w);
}
BENCHMARK(BM_CursorDowns)->Unit(benchmark::kMillisecond);

// The three workloads of many keys again, with the terminal's screen, hot and cold.
void BM_PagesWithScreen(benchmark::State& state) {
  static const Workload w = pages();
  run_workload(state, w, {true, state.range(0) != 0});
}
BENCHMARK(BM_PagesWithScreen)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TypingWithScreen(benchmark::State& state) {
  static const Workload w = typing();
  run_workload(state, w, {true, state.range(0) != 0});
}
BENCHMARK(BM_TypingWithScreen)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CursorDownsWithScreen(benchmark::State& state) {
  static const Workload w = cursor_downs();
  run_workload(state, w, {true, state.range(0) != 0});
}
BENCHMARK(BM_CursorDownsWithScreen)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
