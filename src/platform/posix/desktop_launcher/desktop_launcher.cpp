// The desktop entry point of the command-line executable: it links none of the desktop's libraries
// (so `run`, `invoke` and `--version` start without relocating GTK and WebKitGTK) and becomes the
// desktop executable when the desktop is asked for. execv keeps the process id and the arguments,
// which the single-instance check and whoever started `wordloom` rely on.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/desktop.h"

#ifndef WORDLOOM_DESKTOP_NAME
#define WORDLOOM_DESKTOP_NAME "wordloom-desktop"
#endif

namespace wordloom {

namespace {

namespace fs = std::filesystem;

// Beside the running executable (the build folder), else in ../libexec/wordloom/ (an install).
fs::path find_desktop_executable(const fs::path& self) {
  const fs::path folder = self.parent_path();
  for (const fs::path& candidate :
       {folder / WORDLOOM_DESKTOP_NAME, folder / ".." / "libexec" / "wordloom" / WORDLOOM_DESKTOP_NAME}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

int run_desktop(int, char** argv) {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    std::fprintf(stderr, "wordloom: cannot find this executable's folder (/proc/self/exe: %s)\n",
                 error.message().c_str());
    return 1;
  }
  const fs::path desktop = find_desktop_executable(self);
  if (desktop.empty()) {
    std::fprintf(stderr,
                 "wordloom: the desktop application %s is missing: looked beside %s and in "
                 "../libexec/wordloom/ from there\n",
                 WORDLOOM_DESKTOP_NAME, self.c_str());
    return 1;
  }
  execv(desktop.c_str(), argv);
  std::fprintf(stderr, "wordloom: cannot start %s: %s\n", desktop.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace wordloom
