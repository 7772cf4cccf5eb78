#include "editor/line_ring.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace editor {

LineNode* new_node(Editor& ed) {
  ++ed.ring_changes;
  return ed.runtime.heap().create<LineNode>(kLineNodeCost);
}

void free_node(Editor& ed, LineNode* node) {
  ++ed.ring_changes;
  ed.runtime.heap().destroy(node, kLineNodeCost);
}

void free_text(Editor& ed) {
  // Each node once, so that a broken chain can neither run away nor free a node twice.
  std::vector<LineNode*> nodes;
  std::unordered_set<LineNode*> seen;
  auto walk = [&](LineNode* from, LineNode* stop, LineNode* LineNode::*link) {
    for (LineNode* n = from; n != nullptr && n != stop && seen.insert(n).second; n = n->*link)
      nodes.push_back(n);
  };
  if (ed.end_node != nullptr && ed.end_node->next != nullptr) {
    seen.insert(ed.end_node);
    nodes.push_back(ed.end_node);
    walk(ed.end_node->next, ed.end_node, &LineNode::next);  // the closed ring
  } else if (ed.end_node != nullptr) {
    walk(ed.end_node, nullptr, &LineNode::prev);  // loading's chain, from its end back
  } else {
    walk(ed.first_node, nullptr, &LineNode::next);
  }
  for (LineNode* n : nodes) free_node(ed, n);
  ed.end_node = ed.first_node = ed.cur_node = nullptr;
}

bool insert_line_after(Editor& ed, std::string_view text) {
  // No more lines than a load accepts (which also keeps the 16-bit line_count from overflowing).
  if (ed.line_count >= kMaxLineCount) return false;
  // 1. The first 132 characters.
  support::BoundedString<kMaxLineLength> kept(text);
  // 2. A new node holding them; without one nothing changes.
  LineNode* node = new_node(ed);
  if (node == nullptr) return false;
  node->text = kept;
  // 3. Linked in after cur_node.
  node->prev = ed.cur_node;
  node->next = ed.cur_node->next;
  ed.cur_node->next->prev = node;
  ed.cur_node->next = node;
  // 4.
  ++ed.line_count;
  return true;
}

void join_to_previous(Editor& ed, bool adjust_cursor) {
  // The end node is never joined away (a text of zero lines has only the end node).
  if (ed.cur_node == ed.end_node) return;
  LineNode* previous = ed.cur_node->prev;
  // 1.
  if (adjust_cursor) ed.cur_col = static_cast<std::int16_t>(previous->text.length() + 1);
  // 2. What lies beyond column 132 of the joined line is lost.
  previous->text.append(ed.cur_node->text.view());
  // 3.
  previous->next = ed.cur_node->next;
  ed.cur_node->next->prev = previous;
  // 4. cur_node is left on the line before rather than on the freed node; the caller's
  // redraw sets it to line cur_line in any case.
  free_node(ed, ed.cur_node);
  ed.cur_node = previous;
  // 5. and 6.
  if (adjust_cursor) --ed.cur_line;
  --ed.line_count;
}

void line_down(Editor& ed) {
  if (ed.cur_line < ed.line_count) {
    ++ed.cur_line;
    ed.cur_node = ed.cur_node->next;
  }
}

void line_up(Editor& ed) {
  if (ed.cur_line > 1) {
    --ed.cur_line;
    ed.cur_node = ed.cur_node->prev;
  }
}

}  // namespace editor
