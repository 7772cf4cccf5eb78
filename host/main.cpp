// edit: the editor at this terminal, or headless from a key script (edit --help).
#include <string>
#include <vector>

#include "host/app.h"

int main(int argc, char** argv) {
  return host::run_edit(std::vector<std::string>(argv + 1, argv + argc));
}
