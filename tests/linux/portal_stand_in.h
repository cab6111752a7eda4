#pragma once
// The stand-in portal (tests/fixtures/portal_stand_in.cpp) as the desktop tests start and read it.

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_harness.h"

extern char** environ;

namespace wordloom::desktop_test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for `condition`, running this thread's main loop meanwhile (the portal's answers and
// signals are handled there).
inline bool pump_until(const std::function<bool()>& condition, Millis limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// The stand-in portal, owning the portal's name on the session bus while the object lives.
class StandInPortal {
 public:
  explicit StandInPortal(const std::filesystem::path& folder, std::vector<std::string> options = {})
      : log_(folder / ("portal-" + std::to_string(++started_) + ".log")) {
    std::vector<std::string> args{std::string(WORDLOOM_FIXTURES_DIR) + "/wordloom_portal_stand_in", "--log",
                                  log_.string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ready_ = pid_ > 0 && desktop_test::wait_until([&] { return has_line("ready"); }, 10s);
  }
  ~StandInPortal() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // The bus lets go of the name when the connection is gone; the next stand-in waits for it.
  }
  StandInPortal(const StandInPortal&) = delete;
  StandInPortal& operator=(const StandInPortal&) = delete;

  bool ready() const { return ready_; }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(read_text(log_));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool has_line(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  // The lines that start with `word`, without it and without the session paths:
  // "process-selection preferred_trigger=CTRL+SHIFT+space" for binds.
  std::vector<std::string> calls(const std::string& word) const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
      if (line.rfind(word + " ", 0) != 0) continue;
      const std::string rest = line.substr(word.size() + 1);
      const auto space = rest.find(' ');
      out.push_back(space == std::string::npos ? "" : rest.substr(space + 1));
    }
    return out;
  }
  std::vector<std::string> sessions_closed() const {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      if (line.rfind("Close ", 0) == 0) out.push_back(line.substr(6));
    return out;
  }
  std::vector<std::string> sessions_created() const {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      if (line.rfind("CreateSession ", 0) == 0) out.push_back(line.substr(14));
    return out;
  }

  // Calls the stand-in's test-only interface as another program would; true when it answered.
  static bool control(const std::string& method, const std::vector<std::string>& args) {
    std::string command =
        "timeout 5 gdbus call --session --dest org.freedesktop.portal.Desktop --object-path "
        "/org/freedesktop/portal/desktop --method app.wordloom.test.PortalControl." +
        method;
    for (const std::string& arg : args) command += " '" + arg + "'";
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

 private:
  static inline int started_ = 0;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace wordloom::desktop_test
