// What a save writes and where it goes, also for the host when it must keep a text outside a
// save (the rescue of a run stopped from outside).
#pragma once

#include <cstddef>
#include <string>

#include "editor/editor.h"

namespace editor {

// Calls each(node) for every line a save writes, in order from line 1: the nodes after
// end_node up to it, or, when the ring holds no line, end_node itself (its empty text is
// written as the one line). Also ends at a ring that is not closed, so it always ends.
template <class Each>
void for_each_saved_line(const Editor& ed, Each each) {
  constexpr std::size_t kMaxNodes = 1 << 20;  // more than any text holds
  const LineNode* end = ed.end_node;
  if (end == nullptr) return;
  const LineNode* n = end->next ? end->next : end;
  std::size_t count = 0;
  do {
    each(*n);
    n = n->next;
  } while (n != nullptr && n != end && ++count < kMaxNodes);
}

// The text as a save writes it: every line followed by 13 10.
std::string text_as_saved(const Editor& ed);

// The file the text is saved to, as DOS names it: the one the status line names, or, while
// the save dialog holds a name it refused (or one without a name part), the file loaded at
// start-up. The dot of an empty extension is left out ("C:\README", DOS takes both).
std::string edited_file(const Editor& ed);

// Its host name: the host file it is or would be, or, where its drive or folder does not
// exist, only its name as a new file would get it; "" when it has no name.
std::string edited_host_file(const Editor& ed);

}  // namespace editor
