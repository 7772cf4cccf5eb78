// The whole editor on a small random file and a random stream of raw key codes. Every time the
// program waits for a key the line ring and the cursor are checked against their invariants
// (links both ways, line_count, no line over 132 characters, an empty end node, the cursor and
// view within bounds) and the heap's free bytes against the live nodes; a broken one traps.
//
// Input layout:
//   byte 0      bit 7 set: a heap of 2048 + (bits 0..4) * 1024 bytes, so that running out of
//               memory is reached; clear: the default heap
//               bit 6 set: no name on the command line (the keys answer "File ? ")
//               bit 5 set: the name given is that of a file that does not exist
//   bytes 1, 2  length of the file part (little-endian, taken modulo 4097)
//   then        the file C:\IN.TXT, which the program is started on
//   then        raw key codes, one byte each (at most 2000); the pair FF FF raises Ctrl-Break
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "editor/editor.h"
#include "editor/line_ring.h"
#include "editor/main_loop.h"
#include "platform/dos.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "test_host.h"

namespace {

constexpr std::size_t kMaxFile = 4096;
constexpr std::size_t kMaxKeys = 2000;
constexpr int kBreak = -1;
constexpr std::uint8_t kEscape = 0xFF;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct FuzzInput {
  std::uint32_t heap_bytes = support::kDefaultHeapBytes;
  std::string_view command_tail = " IN.TXT";
  std::string_view file;
  std::vector<int> keys;  // raw codes, kBreak for Ctrl-Break
};

FuzzInput split_input(const std::uint8_t* data, std::size_t size) {
  FuzzInput in;
  std::size_t at = 0;
  if (size >= 3) {
    if (data[0] & 0x80) in.heap_bytes = 2048 + (data[0] & 0x1Fu) * 1024;
    if (data[0] & 0x20) in.command_tail = " NEW.TXT";
    if (data[0] & 0x40) in.command_tail = "";
    std::size_t length = (data[1] | (data[2] << 8)) % (kMaxFile + 1);
    length = std::min(length, size - 3);
    in.file = std::string_view(reinterpret_cast<const char*>(data) + 3, length);
    at = 3 + length;
  }
  while (at < size && in.keys.size() < kMaxKeys) {
    if (data[at] == kEscape && at + 1 < size && data[at + 1] == kEscape) {
      in.keys.push_back(kBreak);
      at += 2;
    } else {
      in.keys.push_back(data[at++]);
    }
  }
  return in;
}

// Walks the ring from the end node; traps on a broken link, a long line or a count that
// differs from line_count. Returns the node of line n (the end node for n = 0).
const editor::LineNode* check_ring(const editor::Editor& ed, int n) {
  const editor::LineNode* end = ed.end_node;
  check(end->text.empty());
  const editor::LineNode* found = end;
  const editor::LineNode* x = end;
  int count = 0;
  do {
    check(x->next != nullptr && x->prev != nullptr);
    check(x->next->prev == x && x->prev->next == x);
    check(x->text.length() <= editor::kMaxLineLength);
    if (count == n) found = x;
    x = x->next;
    ++count;
    check(count <= ed.line_count + 1);
  } while (x != end);
  check(count == ed.line_count + 1);
  return found;
}

// The state after the per-loop update, which holds whenever the program waits for a key.
void check_invariants(const editor::Editor& ed, const support::Heap& heap) {
  // The editor gives a text of zero lines one empty line, so there is always a line.
  check(ed.line_count >= 1);
  check(ed.cur_line >= 1 && ed.cur_line <= ed.line_count);
  check(check_ring(ed, ed.cur_line) == ed.cur_node);
  check(ed.cur_col >= 1 && ed.cur_col <= editor::kMaxLineLength);
  check(ed.top_line >= 1 && ed.top_line <= ed.cur_line && ed.cur_line <= ed.top_line + 22);
  check(ed.left_col >= 1 && (ed.left_col - 1) % 10 == 0);
  check(ed.left_col <= ed.cur_col && ed.cur_col <= ed.left_col + 77);
  check(ed.cur_len == static_cast<int>(ed.cur_node->text.length()));
  // Every node costs 141 bytes and nothing else lives on the heap.
  check(heap.free_bytes() ==
        heap.capacity() - std::uint32_t{editor::kLineNodeCost} * (ed.line_count + 1u));
}

// Feeds one key per wait, and checks the editor first once its ring is closed.
class CheckingHost : public platform::HostLink {
 public:
  CheckingHost(std::vector<int> keys) : keys_(std::move(keys)) {}
  void attach(const editor::Editor& ed, const support::Heap& heap) {
    ed_ = &ed;
    heap_ = &heap;
  }

  bool wait_for_input(platform::Machine& machine) override {
    if (editing()) check_invariants(*ed_, *heap_);
    if (next_ == keys_.size()) return false;
    int key = keys_[next_++];
    if (key == kBreak)
      machine.raise_break();
    else
      machine.push_key(static_cast<std::uint8_t>(key));
    return true;
  }
  void bell() override {}
  platform::TimeOfDay time_of_day() override {
    std::uint32_t t = clock_++;
    return {static_cast<std::uint8_t>(t / 360000 % 24), static_cast<std::uint8_t>(t / 6000 % 60),
            static_cast<std::uint8_t>(t / 100 % 60), static_cast<std::uint8_t>(t % 100)};
  }

  // The ring is closed (loading leaves the end node's next empty until the main loop closes
  // it).
  bool editing() const { return ed_ && ed_->end_node && ed_->end_node->next; }

 private:
  std::vector<int> keys_;
  std::size_t next_ = 0;
  const editor::Editor* ed_ = nullptr;
  const support::Heap* heap_ = nullptr;
  std::uint32_t clock_ = 0;
};

// Once the text is unchanged since its last save, the saved file holds it as written: every
// line followed by 13 10. (A save that failed leaves the text marked changed.)
void check_last_save(const editor::Editor& ed, const platform::Dos& dos) {
  if (ed.end_node == nullptr || ed.end_node->next == nullptr) return;
  if (ed.modified || ed.save_spec.empty()) return;
  std::optional<std::string> host = dos.host_path(ed.save_spec.view());
  std::error_code ec;
  if (!host || !std::filesystem::is_regular_file(*host, ec)) return;  // "C:\." names the root
  std::ifstream in(*host, std::ios::binary);
  if (!in) return;
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  const editor::LineNode* n = ed.end_node->next;
  do {
    text.append(n->text.view());
    text.append("\r\n");
    n = n->next;
  } while (n != ed.end_node);
  check(saved == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in = split_input(data, size);
  test::TempDir dir;
  dir.write("in.txt", in.file);

  CheckingHost host(std::move(in.keys));
  platform::Machine machine(host, console::glyph_table.data());
  machine.rom().set_log_capacity(0);  // as the host program runs it: glyphs drawn in runs
  machine.set_port_log(false);
  machine.dos().set_command_tail(in.command_tail);
  check(machine.dos().mount('C', dir.path()) && machine.dos().set_current("C:\\"));
  support::Runtime runtime(machine, in.heap_bytes);
  console::Console console(machine, runtime);
  editor::Editor ed(console, runtime);
  host.attach(ed, runtime.heap());

  int exit_code = 0;
  try {
    exit_code = editor::run_program(ed);
  } catch (const platform::InputExhausted&) {
    exit_code = 0;
  }
  // 0 for every end the editor chooses, 35 after Ctrl-Break; anything else is a run-time
  // error, which no key may cause.
  check(exit_code == 0 || exit_code == 35);
  check_last_save(ed, machine.dos());
  editor::free_text(ed);  // the program never frees its lines
  check(runtime.heap().free_bytes() == runtime.heap().capacity());
  return 0;
}
