#pragma once
// What the X11 desktop tests share: the real clipboard, keyboard and window query wired into a
// core with fake windows, a fixture editor window to copy from and paste into, and helpers
// that run the session's own tools (xclip, xdotool) as other programs would.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../unit/test_app.h"
#include "linux/x11/x11_services.h"

extern char** environ;
extern "C" int XInitThreads(void);  // declared here: Xlib's macros collide with GoogleTest's names

namespace wordloom::testing {

// Xlib must be made thread-safe before any other call of it.
inline const bool kXlibThreads = [] { return XInitThreads() != 0; }();

inline bool have_display() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

#define WORDLOOM_REQUIRE_DISPLAY() \
  if (!::wordloom::testing::have_display()) GTEST_SKIP() << "needs an X session (DISPLAY)"

// Runs a shell command; returns its standard output (binary-safe) and sets `status`.
inline std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  // At most 64 MiB: a runaway transfer fails the test instead of exhausting memory.
  for (size_t n; out.size() < (64u << 20) && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// Waits until `ready` holds, at most `limit`.
template <class F>
bool eventually(F ready, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Another program putting `data` on the clipboard as `type` (xclip keeps serving it in the
// background until something else takes the clipboard).
inline void xclip_put(const std::filesystem::path& file, const std::string& type = "UTF8_STRING") {
  shell("xclip -selection clipboard -t '" + type + "' -i '" + file.string() + "' >/dev/null 2>&1");
}
inline std::string xclip_get(const std::string& type = "UTF8_STRING") {
  return shell("timeout 5 xclip -selection clipboard -o -t '" + type + "' 2>/dev/null");
}

// The core on the real X11 clipboard, keyboard and window query; windows stay fake.
struct DesktopApp : RealInputApp {
  DesktopApp()
      : RealInputApp(x11::make_x11_clipboard(), x11::make_x11_keyboard(),
                     x11::make_x11_foreground_window(/*wayland_session=*/false)) {}
};

// A fixture program started with `args` (the program first), ended with SIGTERM with the object.
class ChildProgram {
 public:
  explicit ChildProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, args.front().c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~ChildProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The clipboard peer fixture (tests/fixtures/clipboard_peer.cpp) in one of its modes, running until
// the object ends.
class ClipboardPeer {
 public:
  ClipboardPeer(const TempDir& dir, const std::string& mode)
      : ready_(dir.path() / (mode + ".ready")),
        out_(dir.path() / (mode + ".out")),
        process_({std::string(WORDLOOM_FIXTURES_DIR) + "/wordloom_clipboard_peer", mode, ready_.string(),
                  out_.string()}) {}

  // True once the peer owns its selection.
  bool ready() const {
    return process_.started() && eventually([&] { return std::filesystem::exists(ready_); });
  }
  // What the stand-in manager saved.
  std::string saved() const { return std::filesystem::exists(out_) ? read_file(out_) : ""; }

 private:
  std::filesystem::path ready_, out_;
  ChildProgram process_;
};

// The fixture editor window (tests/fixtures), started with a text and a selection and given the focus.
class FixtureEditor {
 public:
  struct Options {
    std::string title;  // also matched as a pattern: plain words only
    std::string text;
    std::string select;        // "FROM:TO" in characters, or "" for no selection
    std::string window_class;  // "INSTANCE:CLASS", or "" for the default
    bool terminal = false;
    int copy_delay_ms = 0;  // the copy reaches the clipboard this long after Ctrl+C
    bool never_copy = false;
    int slow_focus_in_ms = 0;  // each focus-in blocks the program this long
  };

  FixtureEditor(const TempDir& dir, Options options)
      : out_(dir.path() / (options.title + ".txt")), title_(options.title) {
    program_ = std::string(WORDLOOM_FIXTURES_DIR) + "/wordloom_fixture_editor";
    std::vector<std::string> args{program_,     "--title", options.title, "--text",
                                  options.text, "--out",   out_.string()};
    if (!options.select.empty()) args.insert(args.end(), {"--select", options.select});
    if (!options.window_class.empty()) args.insert(args.end(), {"--wm-class", options.window_class});
    if (options.terminal) args.push_back("--terminal");
    if (options.copy_delay_ms > 0)
      args.insert(args.end(), {"--copy-delay", std::to_string(options.copy_delay_ms)});
    if (options.never_copy) args.push_back("--never-copy");
    if (options.slow_focus_in_ms > 0)
      args.insert(args.end(), {"--slow-focus-in", std::to_string(options.slow_focus_in_ms)});
    process_ = std::make_unique<ChildProgram>(std::move(args));
    ready_ =
        process_->started() && eventually([&] { return std::filesystem::exists(out_.string() + ".ready"); });
    if (ready_) {
      // The visible top-level only: a GTK program also has a hidden leader window.
      window_ =
          trimmed(shell("timeout 5 xdotool search --sync --all --onlyvisible --pid " +
                        std::to_string(process_->pid()) + " --name '^" + options.title + "$' | head -n1"));
      activate();
    }
  }

  bool ready() const { return ready_ && !window_.empty(); }
  pid_t pid() const { return process_->pid(); }
  const std::string& program() const { return program_; }
  void activate() { shell("timeout 5 xdotool windowactivate --sync " + window_ + " >/dev/null 2>&1"); }
  std::string text() const { return read_file(out_); }
  std::string keys() const { return read_file(out_.string() + ".keys"); }
  // The user closing the editor: the program ends and its window goes.
  void close() {
    process_.reset();
    eventually([&] {
      return trimmed(shell("xdotool search --all --onlyvisible --name '^" + title_ + "$' 2>/dev/null"))
          .empty();
    });
  }

 private:
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  std::filesystem::path out_;
  std::string title_;
  std::string program_;
  std::unique_ptr<ChildProgram> process_;
  bool ready_ = false;
  std::string window_;
};

}  // namespace wordloom::testing
