// Placeholder until the GTK shell lands.
#include <cstdio>

#include "app/desktop.h"

namespace wordloom {
int run_desktop(int, char**) {
  std::fprintf(stderr, "wordloom: the desktop shell is not part of this build yet; try `wordloom --help`\n");
  return 1;
}
}  // namespace wordloom
