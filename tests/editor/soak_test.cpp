// A long headless run: 200,000 random keys (fixed seed) on a file of 2,000 lines, then ^K X
// and Enter at "File ? ". A model of the text follows the same keys; before every key the
// editor's cursor, view, line count and cursor line are compared with it (the whole text every
// thousand keys), and the saved file must be the model's text byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/font.h"
#include "console/screen_reader.h"
#include "editor/editor.h"
#include "editor/line_ring.h"
#include "editor/main_loop.h"
#include "platform/dos.h"
#include "platform/host_link.h"
#include "platform/machine.h"
#include "support/runtime.h"
#include "test_host.h"
#include "text_model.h"

namespace {

constexpr std::uint32_t kSeed = 20240611;
constexpr int kFileLines = 2000;
constexpr long kRandomKeys = 200000;
constexpr long kWholeTextEvery = 1000;
constexpr long kScreenEvery = 97;    // the text rows on screen against the model
constexpr long kDriftEvery = 20000;  // the page keys' drift turns round this often

// Keys by weight. Every key that adds or removes a line, pages or scrolls redraws the 23 text
// rows, which costs as much as a hundred other keys, so they are a small share; Enter and ^N
// add about as many lines as ^Y and the joins of Backspace take away.
enum class Pick { listed, printable, vertical, page };
struct WeightedKeys {
  int weight;
  Pick pick;
  std::vector<std::uint8_t> codes;  // for Pick::listed, one of them at random
};
const std::vector<WeightedKeys> kKeyMix = {
    {250, Pick::printable, {}},
    {10, Pick::listed, {127, 0xAD, 0xAE, 0xED, 0xB0, 0xB3, 0xB9}},  // typed by the keypad too
    {4, Pick::listed, {13, 13, 13, 13, 13, 13, 0x8D, 0xCC}},
    {80, Pick::listed, {8}},
    {80, Pick::listed, {7, 7, 0xE3, 0xE4}},
    {3, Pick::listed, {25}},
    {2, Pick::listed, {14}},
    {45, Pick::vertical, {}},
    {150, Pick::listed, {19, 0xA8}},
    {150, Pick::listed, {4, 0xA7}},
    {2, Pick::listed, {0xA9}},
    {3, Pick::listed, {0xAA, 0xAA, 0x96, 0xEE}},
    {3, Pick::page, {}},
    {1, Pick::listed, {23}},
    {1, Pick::listed, {26}},
    // keys that do nothing
    {60,
     Pick::listed,
     {1, 2, 6, 9, 10, 12, 20, 21, 28, 31, 0x8E, 0x97, 0xA1, 0xBA, 0xD7, 0xE8, 0xEF, 0xF7}},
};

class KeySource {
 public:
  explicit KeySource(std::uint32_t seed) : rng_(seed) {
    for (const WeightedKeys& w : kKeyMix) total_ += w.weight;
  }

  // The key of the given index. The page keys lean one way for kDriftEvery keys and then the
  // other, so that the cursor travels through the file.
  std::uint8_t next(long index) {
    int pick = static_cast<int>(rng_() % static_cast<std::uint32_t>(total_));
    std::size_t group = 0;
    while (pick >= kKeyMix[group].weight) pick -= kKeyMix[group++].weight;
    const WeightedKeys& keys = kKeyMix[group];
    bool drift_down = (index / kDriftEvery) % 2 == 0;
    bool raw = rng_() % 2 == 0;
    switch (keys.pick) {
      case Pick::printable:
        return static_cast<std::uint8_t>(32 + rng_() % 95);
      case Pick::vertical:
        return rng_() % 2 == 0 ? (raw ? 0xA6 : 24) : (raw ? 0xA5 : 5);
      case Pick::page: {
        bool down = rng_() % 100 < (drift_down ? 90u : 10u);
        return down ? (raw ? 0xE6 : 3) : (raw ? 0xE5 : 18);
      }
      case Pick::listed:
        break;
    }
    return keys.codes[rng_() % keys.codes.size()];
  }

  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
  int total_ = 0;
};

// 2,000 lines: some empty, some of exactly 132 characters, the rest of random lengths.
std::vector<std::string> make_lines(std::mt19937& rng) {
  std::vector<std::string> lines;
  for (int i = 0; i < kFileLines; ++i) {
    std::uint32_t kind = rng() % 10;
    std::size_t length = kind < 2 ? 0 : kind == 2 ? 132 : 1 + rng() % 131;
    std::string line;
    for (std::size_t c = 0; c < length; ++c) line += static_cast<char>(32 + rng() % 95);
    lines.push_back(line);
  }
  return lines;
}

// Feeds the random keys one per wait and, before each, compares the editor with the model;
// then the keys of the save. The first difference stops the run.
class SoakHost : public platform::HostLink {
 public:
  SoakHost(KeySource& keys, test::TextModel& model) : keys_(keys), model_(model) {}
  void attach(const editor::Editor& ed) { ed_ = &ed; }

  bool wait_for_input(platform::Machine& machine) override {
    if (fed_ <= kRandomKeys) {
      if (fed_ > 0 && !model_.apply(recent_.back())) {
        divergence = "the model does not know key " + std::to_string(recent_.back());
        return false;
      }
      if (!matches()) return false;
      if (fed_ % kScreenEvery == 0 && !screen_matches(machine)) return false;
    }
    std::uint8_t key;
    if (fed_ < kRandomKeys) {
      key = keys_.next(fed_);
      recent_.push_back(key);
      if (recent_.size() > 16) recent_.pop_front();
    } else if (fed_ - kRandomKeys < static_cast<long>(kSave.size())) {
      key = kSave[static_cast<std::size_t>(fed_ - kRandomKeys)];
    } else {
      return false;
    }
    ++fed_;
    machine.push_key(key);
    return true;
  }
  void bell() override { ++bells; }
  // A virtual clock, one hundredth per reading, so that a pause ends.
  platform::TimeOfDay time_of_day() override {
    std::uint32_t t = clock_++;
    return {static_cast<std::uint8_t>(t / 360000 % 24), static_cast<std::uint8_t>(t / 6000 % 60),
            static_cast<std::uint8_t>(t / 100 % 60), static_cast<std::uint8_t>(t % 100)};
  }

  long fed() const { return fed_; }
  std::string divergence;
  int bells = 0;

 private:
  static constexpr std::array<std::uint8_t, 3> kSave = {11, 'X', 13};  // ^K X, Enter

  bool matches() {
    const editor::Editor& ed = *ed_;
    bool same = ed.cur_line == model_.cur_line && ed.cur_col == model_.cur_col &&
                ed.top_line == model_.top_line && ed.left_col == model_.left_col &&
                ed.line_count == model_.line_count() &&
                ed.cur_len == static_cast<int>(ed.cur_node->text.length()) &&
                ed.cur_node->text.view() == model_.line();
    std::string whole_text_fault;
    if (same && fed_ % kWholeTextEvery == 0) whole_text_fault = compare_text();
    if (same && whole_text_fault.empty()) return true;
    std::ostringstream out;
    out << "before key " << fed_ << " (the last keys, oldest first:";
    for (std::uint8_t k : recent_) out << ' ' << int{k};
    out << ")\n  editor: line " << ed.cur_line << " col " << ed.cur_col << " top " << ed.top_line
        << " left " << ed.left_col << " lines " << ed.line_count << " text \""
        << ed.cur_node->text.view() << "\"\n  model:  line " << model_.cur_line << " col "
        << model_.cur_col << " top " << model_.top_line << " left " << model_.left_col << " lines "
        << model_.line_count() << " text \"" << model_.line() << "\"\n"
        << whole_text_fault;
    divergence = out.str();
    return false;
  }

  // Each text row shows its line from left_col: 80 cells, the last one '+' when the line goes
  // on past them, '<' on a row that holds a line, else blank (and blank in the screen's
  // corner, which nothing writes).
  bool screen_matches(const platform::Machine& machine) {
    const editor::Editor& ed = *ed_;
    const console::VideoPlanes planes = machine.video().planes();
    for (int row = 3; row <= 25; ++row) {
      const int line = ed.top_line + row - 3;
      std::string want(80, ' ');
      if (line <= model_.line_count()) {
        const std::string& text = model_.lines()[static_cast<std::size_t>(line - 1)];
        const auto from = static_cast<std::size_t>(ed.left_col - 1);
        const std::string piece = from < text.size() ? text.substr(from, 80) : "";
        want.replace(0, piece.size(), piece);
        want[79] = piece.size() == 80 ? '+' : '<';
      }
      if (row == 25) want[79] = ' ';  // the corner cell is never written
      std::string shown(80, ' ');
      for (int c = 0; c < 80; ++c) {
        auto& cell = shown[static_cast<std::size_t>(c)];
        cell = static_cast<char>(reader_.decode_cell(planes, row - 1, c).code);
        // Codes 127 and up may share their glyph with another code: not told apart here.
        if (static_cast<std::uint8_t>(want[static_cast<std::size_t>(c)]) >= 127)
          cell = want[static_cast<std::size_t>(c)];
      }
      if (shown != want) {
        std::ostringstream out;
        out << "before key " << fed_ << " (the last keys, oldest first:";
        for (std::uint8_t k : recent_) out << ' ' << int{k};
        out << ") row " << row << " shows\n  \"" << shown << "\"\n  not \"" << want << "\"";

        divergence = out.str();
        return false;
      }
    }
    return true;
  }

  std::string compare_text() const {
    const editor::LineNode* n = ed_->end_node->next;
    for (int i = 0; i < model_.line_count(); ++i, n = n->next) {
      if (n == ed_->end_node) return "  the ring ends after " + std::to_string(i) + " lines\n";
      if (n->text.view() != model_.lines()[static_cast<std::size_t>(i)])
        return "  line " + std::to_string(i + 1) + " differs: \"" + n->text.str() + "\"\n";
    }
    return n == ed_->end_node ? "" : "  the ring holds more lines than line_count\n";
  }

  KeySource& keys_;
  test::TextModel& model_;
  console::ScreenReader reader_;
  const editor::Editor* ed_ = nullptr;
  long fed_ = 0;
  std::deque<std::uint8_t> recent_;
  std::uint32_t clock_ = 0;
};

TEST(Soak, TwoHundredThousandKeysThenSaveMatchTheModel) {
  KeySource keys(kSeed);
  std::vector<std::string> lines = make_lines(keys.rng());
  test::TempDir dir;
  dir.write("soak.txt", test::as_written(lines));
  // Every node costs 141 bytes of the heap; the end node takes one.
  test::TextModel model(lines, support::kDefaultHeapBytes / editor::kLineNodeCost - 1);

  SoakHost host(keys, model);
  platform::Machine machine(host, console::glyph_table.data());
  machine.dos().set_command_tail(" SOAK.TXT");
  ASSERT_TRUE(machine.dos().mount('C', dir.path()) && machine.dos().set_current("C:\\"));
  support::Runtime runtime(machine);
  console::Console console(machine, runtime);
  editor::Editor ed(console, runtime);
  host.attach(ed);

  int exit_code = -1;
  try {
    exit_code = editor::run_program(ed);
  } catch (const platform::InputExhausted&) {
    exit_code = 124;
  }

  editor::free_text(ed);  // the program never frees its lines
  ASSERT_TRUE(host.divergence.empty()) << host.divergence;
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(host.fed(), kRandomKeys + 3);
  EXPECT_EQ(host.bells, model.bells);  // keys refused at the limits, and only those
  std::optional<std::string> saved = dir.read("soak.txt");
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(*saved == test::as_written(model.lines()))
      << "the saved file differs from the model's text";
  // The run reached the edge cases and most of the file, and the text kept a sensible size.
  const test::TextModel::Counts& seen = model.counts;
  EXPECT_GT(seen.padded, 1000);
  EXPECT_GT(seen.refused_full, 1000);
  EXPECT_GT(seen.splits, 500);
  EXPECT_GT(seen.joins, 200);
  EXPECT_GT(seen.refused_joins, 20);
  EXPECT_GT(seen.highest_line, kFileLines * 3 / 4);
  EXPECT_GT(model.line_count(), kFileLines / 2);
  EXPECT_LT(model.line_count(), kFileLines * 3 / 2);
}

}  // namespace
