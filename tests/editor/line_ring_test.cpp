// The line ring: the four primitive operations at the ends of the text, running out of heap,
// and long random sequences checked against a plain list of lines.
#include "editor/line_ring.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/screen_view.h"
#include "editor_fixture.h"

namespace {

using editor::kLineNodeCost;

struct Ring : ::testing::Test {
  explicit Ring(std::uint32_t heap_bytes = support::kDefaultHeapBytes) : f(heap_bytes) {
    // The console's answer: a failed allocation yields nothing.
    f.runtime.heap().heap_error_hook = [](std::uint16_t) { return 1; };
  }
  std::uint32_t used_bytes() { return f.runtime.heap().capacity() - f.runtime.heap().free_bytes(); }
  test::EditorFixture f;
  editor::Editor& ed = f.ed;
};

TEST_F(Ring, LineMovesStopAtTheEndsOfTheText) {
  f.set_lines({"one", "two"});
  editor::line_up(ed);
  EXPECT_EQ(ed.cur_line, 1);
  EXPECT_EQ(ed.cur_node, f.node_of(1));
  editor::line_down(ed);
  editor::line_down(ed);
  EXPECT_EQ(ed.cur_line, 2);
  EXPECT_EQ(ed.cur_node, f.node_of(2));
  editor::line_up(ed);
  EXPECT_EQ(ed.cur_line, 1);
  EXPECT_EQ(ed.cur_node, f.node_of(1));
}

TEST_F(Ring, JoinKeepsOneHundredThirtyTwoCharactersAndFreesTheNode) {
  std::string first(50, 'a'), second = std::string(82, 'b') + std::string(18, 'c');
  f.set_lines({first, second, "tail"});
  editor::line_down(ed);
  std::uint32_t used = used_bytes();
  editor::join_to_previous(ed, true);
  EXPECT_EQ(f.lines(), (std::vector<std::string>{first + std::string(82, 'b'), "tail"}));
  EXPECT_EQ(ed.cur_col, 51);
  EXPECT_EQ(ed.cur_line, 1);
  EXPECT_EQ(ed.line_count, 2);
  EXPECT_EQ(used_bytes(), used - kLineNodeCost);
  EXPECT_EQ(f.ring_fault(), "");

  // Without adjust_cursor the cursor stays where it was.
  ed.cur_line = 2;
  ed.cur_col = 7;
  ed.cur_node = f.node_of(2);
  editor::join_to_previous(ed, false);
  EXPECT_EQ(ed.cur_line, 2);
  EXPECT_EQ(ed.cur_col, 7);
  EXPECT_EQ(ed.line_count, 1);
}

TEST_F(Ring, InsertKeepsTheFirst132CharactersAfterTheCursorLine) {
  f.set_lines({"one", "two"});
  std::string long_text = std::string(132, 'x') + "lost";
  ASSERT_TRUE(editor::insert_line_after(ed, long_text));
  EXPECT_EQ(f.lines(), (std::vector<std::string>{"one", std::string(132, 'x'), "two"}));
  EXPECT_EQ(ed.line_count, 3);
  EXPECT_EQ(ed.cur_node, f.node_of(1));
  EXPECT_EQ(ed.cur_line, 1);
  EXPECT_EQ(f.ring_fault(), "");
}

TEST_F(Ring, InsertAfterTheEndNodeMakesANewLineOne) {
  f.set_lines({"old first"});
  editor::LineNode* first = ed.first_node;
  ed.cur_node = ed.end_node;
  ASSERT_TRUE(editor::insert_line_after(ed, "new first"));
  EXPECT_EQ(f.lines(), (std::vector<std::string>{"new first", "old first"}));
  EXPECT_EQ(ed.end_node->next->text.str(), "new first");
  EXPECT_EQ(ed.first_node, first);
  EXPECT_EQ(f.ring_fault(), "");
}

TEST_F(Ring, JoiningLineOneAwayLeavesLineTwoFirst) {
  f.set_lines({"", "second", "third"});  // delete-line empties the line before it joins
  editor::LineNode* second = f.node_of(2);
  editor::join_to_previous(ed, false);
  EXPECT_EQ(ed.end_node->next, second);
  EXPECT_EQ(f.lines(), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(f.ring_fault(), "");
}

TEST_F(Ring, TheEndNodeIsNeverJoinedAway) {
  f.set_lines({});  // a text of zero lines: the end node alone
  std::uint32_t used = used_bytes();
  ed.cur_line = 0;
  ed.cur_node = ed.end_node;
  editor::join_to_previous(ed, true);
  EXPECT_EQ(ed.end_node->next, ed.end_node);
  EXPECT_EQ(ed.line_count, 0);
  EXPECT_EQ(used_bytes(), used);
  EXPECT_EQ(f.ring_fault(), "");
}

struct SmallHeapRing : Ring {
  SmallHeapRing() : Ring(3 * kLineNodeCost + 100) {}
};

TEST_F(SmallHeapRing, InsertWithoutMemoryChangesNothing) {
  f.set_lines({"one", "two"});  // the end node and two lines: room for no more
  ASSERT_LT(f.runtime.heap().free_bytes(), kLineNodeCost);
  std::uint32_t free_before = f.runtime.heap().free_bytes();
  EXPECT_FALSE(editor::insert_line_after(ed, "three"));
  EXPECT_EQ(f.lines(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ed.line_count, 2);
  EXPECT_EQ(ed.cur_node, f.node_of(1));
  EXPECT_EQ(f.runtime.heap().free_bytes(), free_before);
  EXPECT_EQ(f.ring_fault(), "");
}

// Long random sequences of the commands' building blocks on a heap that runs out now and
// then. Each turn runs the per-loop update first, as the main loop does, and checks the five
// invariants; each operation is checked against a plain list of lines.
struct RandomRing : Ring {
  static constexpr int kNodes = 40;  // the end node and at most 39 lines fit
  RandomRing() : Ring(kNodes * kLineNodeCost + 70) {}

  std::string random_text(std::mt19937& rng) {
    std::string s(rng() % 3 == 0 ? rng() % 140 : rng() % 12, ' ');
    for (char& c : s) c = static_cast<char>('a' + rng() % 26);
    return s;
  }
  void check_invariants() {
    ASSERT_GE(ed.cur_line, 1);
    ASSERT_LE(ed.cur_line, ed.line_count);
    ASSERT_EQ(ed.cur_node, f.node_of(ed.cur_line));
    ASSERT_GE(ed.cur_col, 1);
    ASSERT_LE(ed.cur_col, 132);
    ASSERT_LE(ed.top_line, ed.cur_line);
    ASSERT_LE(ed.cur_line, ed.top_line + 22);
    ASSERT_LE(ed.left_col, ed.cur_col);
    ASSERT_LE(ed.cur_col, ed.left_col + 77);
    ASSERT_EQ(ed.left_col % 10, 1);
    ASSERT_EQ(ed.cur_len, static_cast<int>(ed.cur_node->text.length()));
  }
  void check_ring(const std::vector<std::string>& model) {
    ASSERT_EQ(f.ring_fault(), "");
    ASSERT_EQ(f.lines(), model);
    ASSERT_EQ(f.runtime.heap().free_bytes(),
              f.runtime.heap().capacity() - kLineNodeCost * (model.size() + 1));
  }
};

TEST_F(RandomRing, EveryInvariantHoldsAfterEveryStep) {
  f.start_console();  // the per-loop update and the redraws draw on the screen
  std::vector<std::string> model = {"alpha", "beta", "gamma"};
  f.set_lines(model);
  std::mt19937 rng(20240611);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    editor::update_view(ed);
    ASSERT_NO_FATAL_FAILURE(check_invariants());
    int k = ed.cur_line;  // 1-based cursor line
    switch (rng() % 9) {
      case 0:
      case 1:
      case 8: {  // a new line after the cursor line, when there is room
        std::string text = random_text(rng);
        bool room = model.size() + 1 < kNodes;
        ASSERT_EQ(editor::insert_line_after(ed, text), room);
        if (room) model.insert(model.begin() + k, text.substr(0, 132));
        break;
      }
      case 2:  // backspace at column 1 below line 1
        if (k > 1) {
          int join_col = static_cast<int>(model[k - 2].size()) + 1;
          editor::join_to_previous(ed, true);
          editor::redraw_text_rows(ed);
          model[k - 2] = (model[k - 2] + model[k - 1]).substr(0, 132);
          model.erase(model.begin() + k - 1);
          ASSERT_EQ(ed.cur_col, join_col);
          ASSERT_EQ(ed.cur_line, k - 1);
        }
        break;
      case 3:  // delete-line: the line is emptied, then joined away
        if (model.size() > 1) {
          ed.cur_node->text.clear();
          editor::join_to_previous(ed, false);
          editor::redraw_text_rows(ed);
          model.erase(model.begin() + k - 1);
        }
        break;
      case 4:
        editor::line_down(ed);
        ASSERT_EQ(ed.cur_line, std::min<int>(k + 1, static_cast<int>(model.size())));
        ASSERT_EQ(ed.cur_node, f.node_of(ed.cur_line));
        break;
      case 5:
        editor::line_up(ed);
        ASSERT_EQ(ed.cur_line, std::max(k - 1, 1));
        ASSERT_EQ(ed.cur_node, f.node_of(ed.cur_line));
        break;
      case 6:  // cursor commands may leave the column anywhere; the update repairs it
        ed.cur_col = static_cast<std::int16_t>(static_cast<int>(rng() % 140) - 3);
        break;
      case 7:  // page and file-end commands move cur_line and top_line and redraw
        ed.cur_line = static_cast<std::int16_t>(static_cast<int>(rng() % (model.size() + 2)));
        ed.top_line =
            static_cast<std::int16_t>(std::max(1, ed.cur_line - static_cast<int>(rng() % 30)));
        editor::redraw_text_rows(ed);
        break;
    }
    ASSERT_NO_FATAL_FAILURE(check_ring(model));
  }
}

}  // namespace
