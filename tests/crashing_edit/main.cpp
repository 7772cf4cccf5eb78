// edit with a fault made on purpose, for the tests of the crash rescue only: at the wait for a
// key number EDIT_CRASH_AT (1: the first), the program dies of EDIT_CRASH (SEGV: a store
// through a null pointer, FPE: a division by zero, ABRT: abort). With EDIT_CRASH_RING=1 the
// line ring is broken first, so that the rescue faults too.
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "host/app.h"

namespace {

// Left to fault as built, also in the sanitized build (which would stop at the undefined
// behaviour before the fault).
__attribute__((no_sanitize("undefined"))) void crash(const std::string& kind) {
  if (kind == "ABRT") std::abort();
  if (kind == "FPE") {
    volatile int zero = 0, seven = 7;
    volatile int quotient = seven / zero;
    (void)quotient;
  }
  volatile int* volatile null = nullptr;
  *null = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* at = std::getenv("EDIT_CRASH_AT");
  const char* kind = std::getenv("EDIT_CRASH");
  const char* ring = std::getenv("EDIT_CRASH_RING");
  const int crash_at = at ? std::atoi(at) : 1;
  int waits = 0;
  host::RunHooks hooks;
  hooks.at_key_wait = [&](const editor::Editor& ed) {
    if (++waits < crash_at) return;
    if (ring && std::string(ring) == "1" && ed.end_node)
      const_cast<editor::LineNode*>(ed.end_node)->next =
          reinterpret_cast<editor::LineNode*>(std::uintptr_t{16});
    crash(kind ? kind : "SEGV");
  };
  return host::run_edit(std::vector<std::string>(argv + 1, argv + argc), hooks);
}
