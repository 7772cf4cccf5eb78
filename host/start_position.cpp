#include "host/start_position.h"

#include <algorithm>

#include "editor/editor.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr std::uint8_t kPageDown = 3, kLineDown = 24, kRight = 4;
constexpr int kPage = 22;  // a page moves cursor and view by 22 lines
constexpr std::uint32_t kWidestColumn = 132;

}  // namespace

// A page goes down by 22 only while two pages lie below the view's top (line_count - 44 >=
// top); nearer the end it would pull the last line up to the bottom row and the cursor with
// it, so from there on lines are walked one by one.
std::vector<std::uint8_t> start_keys(StartPosition start, int line_count) {
  std::vector<std::uint8_t> keys;
  const long target = std::min<long>(start.line, std::max(line_count, 1));
  long top = 1, line = 1;
  while (line + kPage <= target && line_count - 2 * kPage >= top) {
    keys.push_back(kPageDown);
    top += kPage;
    line += kPage;
  }
  keys.insert(keys.end(), static_cast<std::size_t>(target - line), kLineDown);
  const std::uint32_t column = std::min(start.column, kWidestColumn);
  keys.insert(keys.end(), column - 1, kRight);
  return keys;
}

bool StartPositionHost::place(platform::Machine& machine) {
  // The ring is closed and the text loaded: the edit loop is waiting for its first key.
  if (!start_ || !editor_ || !editor_->file_loaded || !editor_->end_node ||
      !editor_->end_node->next)
    return false;
  const std::vector<std::uint8_t> keys = start_keys(*start_, editor_->line_count);
  start_.reset();
  for (std::uint8_t key : keys) machine.push_key(key);
  return !keys.empty();
}

// Once placed, only the call goes on (place out of line).
bool StartPositionHost::wait_for_input(platform::Machine& machine) {
  if (start_) [[unlikely]]
    if (place(machine)) return true;
  return inner_.wait_for_input(machine);
}

void StartPositionHost::poll_input(platform::Machine& machine) {
  if (start_) [[unlikely]]
    if (place(machine)) return;
  inner_.poll_input(machine);
}

}  // namespace host
