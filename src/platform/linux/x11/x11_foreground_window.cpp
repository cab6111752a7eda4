/*
 * Finds the window that has the focus and describes it by title, process, executable and class,
 * and counts changes of the active window. Queries run on the caller's thread over one connection,
 * one at a time under a mutex. The watch has a second connection and a thread that sleeps in poll
 * until the root window's properties change or the destructor wakes it. A query first settles on a
 * window through `focused_client`, then reads its properties one by one; a window can vanish at
 * any point in between, so each missing property just leaves its field empty.
 */
#include "x11_foreground_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "x11_connection.h"
#include "x11_terminals.h"

namespace wordloom::x11 {

namespace {

constexpr std::size_t kTitleCharacters = 255;

// At most `count` UTF-8 characters of `text`.
std::string first_characters(const std::string& text, std::size_t count) {
  // Continuation bytes (10xxxxxx) are skipped, so the cut always falls in front of a lead byte.
  // For "aéb" and a count of 2, the third character starts at byte 3 and the result is the first
  // three bytes, "aé".
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == count) return text.substr(0, i);
  }
  return text;
}

std::string host_name() {
  // Zeroed and one byte longer than what gethostname may fill, so the name is terminated even if
  // it was cut.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// Counts the window manager's changes of the active window (_NET_ACTIVE_WINDOW on the root), on a
// connection and thread of its own so that a wait never depends on someone asking.
class ActiveWindowWatch {
 public:
  // The events are selected before the thread starts; from then on the loop alone uses this
  // connection, which is why it needs no mutex.
  explicit ActiveWindowWatch(std::unique_ptr<x11::Connection> connection)
      : connection_(std::move(connection)), display_(connection_->display()) {
    active_window_ = connection_->atom("_NET_ACTIVE_WINDOW");
    XSelectInput(display_, connection_->root(), PropertyChangeMask);
    XFlush(display_);
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { loop(); });
  }
  ~ActiveWindowWatch() {
    // The flag is set before the wake-up, so the loop sees it as soon as poll returns. The eventfd
    // keeps its count, so a write that comes before the thread reaches poll still wakes it. The
    // descriptor is closed only after the join, when nothing polls it any more.
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
    close(wake_fd_);
  }
  ActiveWindowWatch(const ActiveWindowWatch&) = delete;
  ActiveWindowWatch& operator=(const ActiveWindowWatch&) = delete;

  const EventCount& changes() const { return changes_; }

 private:
  void loop() {
    while (!stopping_) {
      // Xlib's queue is emptied before sleeping: events it has already read from the socket no
      // longer make the descriptor readable, and poll would sleep over them.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == active_window_) changes_.add();
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      ::poll(fds, 2, -1);
    }
  }

  std::unique_ptr<x11::Connection> connection_;
  Display* display_;
  Atom active_window_;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  EventCount changes_;
  std::thread thread_;
};

// The public methods that talk to the server take `mutex_`; the private helpers expect it to be
// held and must not lock it again, as it is not recursive.
class X11ForegroundWindow final : public ForegroundWindow {
 public:
  X11ForegroundWindow(std::unique_ptr<x11::Connection> connection, std::unique_ptr<ActiveWindowWatch> watch,
                      bool wayland_session)
      : connection_(std::move(connection)),
        display_(connection_->display()),
        watch_(std::move(watch)),
        wayland_session_(wayland_session) {
    active_window_ = connection_->atom("_NET_ACTIVE_WINDOW");
    wm_name_ = connection_->atom("_NET_WM_NAME");
    wm_pid_ = connection_->atom("_NET_WM_PID");
    wm_state_ = connection_->atom("WM_STATE");
    utf8_string_ = connection_->atom("UTF8_STRING");
  }

  // Only a window manager that keeps _NET_ACTIVE_WINDOW tells when the focus moves.
  const EventCount* focus_changes() override {
    if (!watch_) return nullptr;
    std::lock_guard lock(mutex_);
    if (!x11::read_number(display_, connection_->root(), active_window_)) return nullptr;
    // Points into the watch this object owns, so it must not be used after the object is gone.
    return &watch_->changes();
  }

  bool window_exists(std::uint64_t handle) override {
    if (handle == 0) return true;
    std::lock_guard lock(mutex_);
    XWindowAttributes attributes;
    const bool found = XGetWindowAttributes(display_, static_cast<Window>(handle), &attributes) != 0;
    connection_->sync_failed();  // a BadWindow is the answer, not a failure
    return found;
  }

  // In a Wayland session the compositor names an X11 window active only while one has the focus;
  // a Wayland window's focus leaves _NET_ACTIVE_WINDOW empty, and XTest cannot reach that window.
  bool keys_reach_focus() override {
    if (!wayland_session_) return true;
    std::lock_guard lock(mutex_);
    // A property that is present but 0 answers no at once; the input focus is asked only when the
    // property cannot be read.
    if (auto active = x11::read_number(display_, connection_->root(), active_window_)) return *active != 0;
    return focused_client() != None;
  }

  std::optional<ForegroundInfo> query() override {
    std::lock_guard lock(mutex_);
    const Window window = focused_client();
    if (window == None) return std::nullopt;

    ForegroundInfo info;
    info.window.handle = window;
    info.window.title = first_characters(title(window), kTitleCharacters);
    if (auto pid = x11::read_number(display_, window, wm_pid_); pid && *pid > 0) {
      info.window.pid = std::to_string(static_cast<unsigned long>(*pid) & 0xFFFFFFFFul);
      // Without this check a remote program's id would be looked up in the local /proc and could
      // name an unrelated process.
      if (runs_here(window)) info.window.path = executable(info.window.pid);
    }
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint)) {
      if (hint.res_name) info.window_instance = hint.res_name;
      if (hint.res_class) info.window_class = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    // Comes after the class hint is read, since it decides by those two names alone.
    info.is_terminal = is_terminal(info);
    connection_->sync_failed();  // a window that vanished meanwhile leaves its fields empty
    return info;
  }

 private:
  // An active window of 0 is treated like a missing property and falls through to the input focus.
  // None and PointerRoot are not real windows, and focus on the root means no client has it.
  Window focused_client() {
    if (auto active = x11::read_number(display_, connection_->root(), active_window_); active && *active != 0)
      return static_cast<Window>(*active);
    // Without an EWMH window manager: the input focus, climbed to its top-level client.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == connection_->root()) return None;
    return client_of(focus);
  }

  bool has_wm_state(Window window) { return x11::read_property(display_, window, wm_state_).has_value(); }

  Window parent_of(Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    return parent;
  }

  // The window carrying WM_STATE at or above `window`; else one below its top-level; else the top-level.
  Window client_of(Window window) {
    const Window root = connection_->root();
    Window top = window;
    // With the focus on a widget inside a client, the climb meets the client's WM_STATE on the way
    // up. With the focus on a window manager's frame it finds none and ends with `top` as the
    // child of the root. A failed parent query yields None and ends the climb too.
    for (Window w = window; w != None && w != root; w = parent_of(w)) {
      if (has_wm_state(w)) return w;
      top = w;
    }
    std::deque<Window> pending{top};
    // Breadth first from `top`, so the client nearest to the frame wins. At most 256 windows are
    // looked at, because each one costs round trips to the server while the mutex is held.
    for (int visited = 0; !pending.empty() && visited < 256; ++visited) {
      const Window w = pending.front();
      pending.pop_front();
      if (w != top && has_wm_state(w)) return w;
      Window r = None, p = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, w, &r, &p, &children, &count)) continue;
      pending.insert(pending.end(), children, children + count);
      if (children) XFree(children);
    }
    return top;
  }

  std::string title(Window window) {
    // _NET_WM_NAME is taken as UTF-8 without conversion; if it is absent or empty, the older
    // WM_NAME is used and its type decides the decoding.
    if (auto name = x11::read_property(display_, window, wm_name_);
        name && name->format == 8 && !name->data.empty())
      return std::string(name->data.begin(), name->data.end());
    auto name = x11::read_property(display_, window, XA_WM_NAME);
    if (!name || name->format != 8) return "";
    std::string bytes(name->data.begin(), name->data.end());
    if (name->type == XA_STRING) return x11::latin1_to_utf8(bytes);
    if (name->type == utf8_string_) return bytes;
    // COMPOUND_TEXT and other encodings: let Xlib convert.
    XTextProperty text{reinterpret_cast<unsigned char*>(bytes.data()), name->type, 8, bytes.size()};
    char** list = nullptr;
    int count = 0;
    std::string out;
    // Errors are negative, while a positive result counts characters that could not be converted,
    // so a partly converted title is still accepted. Only the first string of the list is used.
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) out = list[0];
      XFreeStringList(list);
    }
    return out;
  }

  // A process id means something here only if the window's program runs on this machine.
  bool runs_here(Window window) {
    auto machine = x11::read_bytes(display_, window, XA_WM_CLIENT_MACHINE);
    // A window that names no machine counts as local. Otherwise the names must match exactly, so
    // "host" and "host.example" are taken for different machines.
    return !machine || machine->empty() || *machine == host_name();
  }

  static std::string executable(const std::string& pid) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + pid + "/exe", error);
    // The link cannot be read once the process has ended or when it belongs to another user; the
    // path is then empty.
    return error ? "" : path.string();
  }

  std::mutex mutex_;
  std::unique_ptr<x11::Connection> connection_;
  Display* display_;
  std::unique_ptr<ActiveWindowWatch> watch_;
  const bool wayland_session_;
  Atom active_window_, wm_name_, wm_pid_, wm_state_, utf8_string_;
};

}  // namespace

std::unique_ptr<ForegroundWindow> open_x11_foreground_window(bool wayland_session) {
  auto connection = x11::Connection::open();
  if (!connection) return nullptr;
  // A failed second connection costs only the change count: `focus_changes` then returns null,
  // while queries work as usual.
  std::unique_ptr<ActiveWindowWatch> watch;
  if (auto watch_connection = x11::Connection::open())
    watch = std::make_unique<ActiveWindowWatch>(std::move(watch_connection));
  return std::make_unique<X11ForegroundWindow>(std::move(connection), std::move(watch), wayland_session);
}

}  // namespace wordloom::x11
