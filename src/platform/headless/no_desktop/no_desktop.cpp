// The desktop entry point of a build without a platform (WORDLOOM_PLATFORM=none).

#include <cstdio>

#include "app/desktop.h"

namespace wordloom {

int run_desktop(int, char**) {
  std::fprintf(stderr, "wordloom: this build has no desktop; use `wordloom invoke COMMAND [JSON]`\n");
  return 1;
}

}  // namespace wordloom
