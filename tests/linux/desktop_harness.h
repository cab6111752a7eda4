#pragma once
// What the desktop tests need to drive the real application from outside, the way a desktop
// session does: a private home folder, the process, a tray host on the session bus, and the X
// server (windows, focus, keys). Runs inside scripts/with-test-session.

#include <X11/Xlib.h>
#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wordloom::desktop_test {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// Polls `condition` until it holds or `limit` passes; true when it held.
bool wait_until(const std::function<bool()>& condition, Millis limit, Millis step = 20ms);

// A private HOME with its own XDG folders, removed afterwards.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path settings_file() const;
  void write_settings(const nlohmann::json& settings) const;
  // The environment for the application: this process's, with HOME and XDG_* pointing here.
  std::vector<std::string> environment() const;

 private:
  std::filesystem::path root_;
};

// The application as a child process; stopped (and reaped) when the object goes.
class AppProcess {
 public:
  AppProcess(const TestHome& home, std::vector<std::string> arguments = {});
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status once the process has ended within `limit`.
  std::optional<int> wait_exit(Millis limit);
  // Everything it wrote to stdout and stderr so far.
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path output_file_;
};

// Processes running `executable` with `home` as their HOME: the ones a test started there, never
// a copy that the user (or another test run) has running elsewhere on the machine.
std::vector<pid_t> processes_in_home(const std::filesystem::path& executable, const TestHome& home);

// The same build's application running somewhere else on the machine, as the user's own copy
// started by scripts/run would: on an X server, session bus and home of its own (Xvfb and
// dbus-run-session, started here). Ended, by the process ids started here, when the object goes.
class CopyElsewhere {
 public:
  CopyElsewhere();
  ~CopyElsewhere();
  CopyElsewhere(const CopyElsewhere&) = delete;
  CopyElsewhere& operator=(const CopyElsewhere&) = delete;

  // Whether its desktop process runs (it started within the constructor's wait).
  bool running() const;

 private:
  TestHome home_;
  pid_t x_server_ = -1;
  pid_t session_ = -1;  // dbus-run-session, the application's parent
};

// ---- the tray: a StatusNotifierWatcher of our own, and the item's menu over D-Bus ----

struct TrayItem {
  std::string bus_name;
  std::string object_path;
};

struct MenuEntry {
  int id = 0;
  std::string label;
  bool separator = false;
  bool visible = true;
  bool enabled = true;
};

class TrayHost {
 public:
  TrayHost();  // owns org.kde.StatusNotifierWatcher on the session bus
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  // The first item registered by `pid` within `limit`.
  std::optional<TrayItem> wait_for_item(pid_t pid, Millis limit);

  std::optional<std::string> title(const TrayItem& item);
  std::vector<MenuEntry> menu(const TrayItem& item);
  void click(const TrayItem& item, int entry_id);
  std::optional<int> entry_id(const TrayItem& item, const std::string& label);

 private:
  struct Registration {
    std::string sender;
    std::string path;
  };
  std::optional<std::string> menu_path(const TrayItem& item);
  pid_t pid_of(const std::string& bus_name);
  void serve();

  GDBusConnection* bus_ = nullptr;      // for the tests' own calls
  GDBusConnection* watcher_ = nullptr;  // the watcher's private connection
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Registration> registrations_;
  bool ready_ = false;

 public:
  // Signal plumbing.
  void on_register(const std::string& sender, const std::string& service);
  void on_ready();
};

// ---- the X server ----

struct WindowInfo {
  Window id = 0;
  std::string title;
  bool viewable = false;
  int x = 0, y = 0, width = 0, height = 0;  // client area, root coordinates
  int depth = 0;
  std::vector<std::string> states;  // _NET_WM_STATE atom names
  std::optional<long> motif_decorations;
  int min_width = 0, min_height = 0, max_width = 0, max_height = 0;  // 0 = none
  bool has_state(const std::string& name) const;
};

class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Display* display() const { return display_; }
  int screen_width() const;
  int screen_height() const;

  // Top-level windows of `pid` (mapped or not), with their properties.
  std::vector<WindowInfo> windows_of(pid_t pid);
  std::optional<WindowInfo> window_of(pid_t pid, const std::string& title);
  bool viewable(pid_t pid, const std::string& title);
  std::vector<WindowInfo> viewable_windows_of(pid_t pid);
  Window active_window();

  // A plain window of the test's own, mapped and activated (takes the focus from others).
  Window open_focus_thief();
  void activate(Window window);
  // Closes a window the way the window manager's close button does.
  void request_close(Window window);

  // XTest key events, by keysym.
  void key(KeySym keysym, bool down);
  void press_chord(const std::vector<KeySym>& keys);    // presses all, in order
  void release_chord(const std::vector<KeySym>& keys);  // releases all, in reverse order
  bool num_lock_on();
  void set_num_lock(bool on);

  // Holds a key grab of the test's own (another program owning the combination).
  bool grab_key(KeySym keysym, unsigned modifiers);
  void ungrab_key(KeySym keysym, unsigned modifiers);

 private:
  std::optional<std::string> text_property(Window window, const char* name);
  std::optional<long> cardinal(Window window, const char* name);
  void collect(Window window, int depth, pid_t pid, std::vector<WindowInfo>& found);
  WindowInfo describe(Window window);

  Display* display_ = nullptr;
  std::vector<Window> own_windows_;
};

}  // namespace wordloom::desktop_test
