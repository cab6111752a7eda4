#pragma once
// In-memory doubles of the platform services for unit tests. Each records what it was asked to
// do; tests script answers through public members. Thread-safe where commands run on workers.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "services/clipboard.h"
#include "services/desktop_shortcuts.h"
#include "services/dialogs.h"
#include "services/foreground_window.h"
#include "services/keyboard.h"
#include "services/opener.h"
#include "services/paths.h"
#include "services/platform.h"
#include "services/secret_store.h"
#include "services/shortcut.h"
#include "services/window_shell.h"

namespace wordloom::fake {

class Paths final : public wordloom::Paths {
 public:
  explicit Paths(std::filesystem::path root) : root_(std::move(root)) {}
  std::optional<std::filesystem::path> config_dir() override {
    if (unresolvable) return std::nullopt;
    return root_ / "config";
  }
  std::optional<std::filesystem::path> log_dir() override {
    if (unresolvable) return std::nullopt;
    return root_ / "state" / "logs";
  }
  bool unresolvable = false;

 private:
  std::filesystem::path root_;
};

struct EmittedEvent {
  std::string event;
  nlohmann::json payload;
};

class Windows final : public WindowShell {
 public:
  bool exists(std::string_view label) override {
    std::lock_guard lock(mutex);
    return find(label) != nullptr;
  }
  bool is_visible(std::string_view label) override {
    std::lock_guard lock(mutex);
    auto* w = find(label);
    return w && w->visible;
  }
  bool create_floating_window() override {
    std::lock_guard lock(mutex);
    calls.push_back("create_floating_window");
    if (fail_floating_creation) return false;
    if (!find(kFloatingLabel)) windows.push_back({std::string(kFloatingLabel), false, std::nullopt});
    return true;
  }
  void show_settings_window() override {
    std::lock_guard lock(mutex);
    calls.push_back("show_settings_window");
    if (auto* w = find(kSettingsLabel))
      w->visible = true;
    else
      windows.push_back({std::string(kSettingsLabel), true, std::nullopt});
  }
  void show(std::string_view label) override {
    record("show", label, [](Window& w) { w.visible = true; });
  }
  void hide(std::string_view label) override {
    record("hide", label, [](Window& w) { w.visible = false; });
    if (on_hide) on_hide(label);
  }
  void focus(std::string_view label) override {
    record("focus", label, [](Window&) {});
  }
  void close(std::string_view label) override {
    std::lock_guard lock(mutex);
    calls.push_back("close " + std::string(label));
    std::erase_if(windows, [&](const Window& w) { return w.label == label; });
  }
  std::optional<Point> cursor_position() override { return cursor; }
  std::optional<Rect> current_monitor(std::string_view) override { return monitor; }
  std::optional<Size> inner_size(std::string_view) override { return size; }
  void set_position(std::string_view label, Point p) override {
    record("set_position", label, [p](Window& w) { w.position = p; });
  }
  void set_color_scheme(ColorScheme scheme) override {
    std::lock_guard lock(mutex);
    color_schemes.push_back(scheme);
  }
  bool emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex);
    events.push_back({std::string(event), payload});
    return listened_events.contains(std::string(event));
  }

  struct Window {
    std::string label;
    bool visible = false;
    std::optional<Point> position;
  };

  std::mutex mutex;
  std::vector<Window> windows;
  std::vector<std::string> calls;
  std::vector<EmittedEvent> events;
  std::vector<ColorScheme> color_schemes;  // each set_color_scheme, in order
  std::set<std::string> listened_events;  // events a page listens for: emit answers true
  std::optional<Point> cursor;
  std::optional<Rect> monitor;
  std::optional<Size> size;
  bool fail_floating_creation = false;
  std::function<void(std::string_view label)> on_hide;  // e.g. a real window hidden with the fake one

 private:
  Window* find(std::string_view label) {
    for (auto& w : windows)
      if (w.label == label) return &w;
    return nullptr;
  }
  template <class F>
  void record(const char* what, std::string_view label, F change) {
    std::lock_guard lock(mutex);
    calls.push_back(std::string(what) + " " + std::string(label));
    if (auto* w = find(label)) change(*w);
  }
};

class Shortcut final : public wordloom::Shortcut {
 public:
  ShortcutResult replace(const std::string& hotkey) override {
    std::lock_guard lock(mutex);
    registered.push_back(hotkey);
    return result;
  }
  // The user pressing the registered hotkey.
  void press() { notify_pressed(); }
  // The registration changing, as a desktop's answer changes it.
  void report(ShortcutStatus status) { set_status(std::move(status)); }
  std::mutex mutex;
  std::vector<std::string> registered;
  ShortcutResult result;
};

class Clipboard final : public wordloom::Clipboard {
 public:
  static constexpr const char* kText = "text/plain;charset=utf-8";
  std::optional<std::string> read_text() override {
    if (before_read) before_read();
    std::lock_guard lock(mutex);
    auto it = formats.find(kText);
    if (it == formats.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> read_selection_text() override {
    std::lock_guard lock(mutex);
    return selection;
  }
  bool write_text(const std::string& text) override {
    std::lock_guard lock(mutex);
    writes.push_back(text);
    if (writes_fail) return false;
    formats = {{kText, text}};
    return true;
  }
  bool write_html(const std::string& html, const std::string& text) override {
    std::lock_guard lock(mutex);
    writes.push_back(text);
    if (writes_fail) return false;
    formats = {{"text/html", html}, {kText, text}};
    return true;
  }
  ClipboardSnapshot snapshot() override {
    std::lock_guard lock(mutex);
    return formats;
  }
  bool restore(const ClipboardSnapshot& snapshot) override {
    std::lock_guard lock(mutex);
    ++restores;
    if (writes_fail) return false;
    formats = snapshot;
    return true;
  }
  std::optional<std::uint64_t> reads_served() override {
    std::lock_guard lock(mutex);
    return reads_known ? std::optional<std::uint64_t>(reads) : std::nullopt;
  }
  bool wait_for_read_after(std::uint64_t count, std::chrono::milliseconds) override {
    std::lock_guard lock(mutex);
    return reads > count;
  }
  const EventCount* changes_elsewhere() override { return changes_known ? &changes : nullptr; }
  // Another program taking the clipboard (no write is recorded).
  void put_from_elsewhere(ClipboardSnapshot contents) {
    {
      std::lock_guard lock(mutex);
      formats = std::move(contents);
    }
    changes.add();
  }
  ClipboardSnapshot contents() {
    std::lock_guard lock(mutex);
    return formats;
  }
  std::mutex mutex;
  ClipboardSnapshot formats;
  std::vector<std::string> writes;  // texts given to write_text / write_html
  int restores = 0;
  bool writes_fail = false;              // the clipboard cannot be taken
  bool reads_known = true;               // false: a platform that cannot tell when a paste read it
  bool changes_known = true;             // false: a platform that cannot tell when the clipboard changes
  EventCount changes;                    // changes made by other programs
  std::uint64_t reads = 0;               // reads of the offered contents by other programs
  std::function<void()> before_read;     // e.g. another program copying at a given moment
  std::optional<std::string> selection;  // the primary selection, where the desktop has one
};

struct KeyEvent {
  Key key;
  KeyDirection direction;
  bool operator==(const KeyEvent&) const = default;
};

class Keyboard final : public wordloom::Keyboard {
 public:
  bool any_key_down() override {
    std::lock_guard lock(mutex);
    ++key_state_queries;
    if (keys_down_for_queries > 0) {
      --keys_down_for_queries;
      return true;
    }
    return false;
  }
  void release_modifiers() override {
    std::lock_guard lock(mutex);
    ++modifier_releases;
  }
  bool send(Key key, KeyDirection direction) override {
    std::lock_guard lock(mutex);
    const bool ok = fail_event != events.size();
    events.push_back({key, direction});
    if (ok && on_send) on_send(key, direction);
    return ok;
  }
  std::mutex mutex;
  std::vector<KeyEvent> events;
  int key_state_queries = 0;
  int keys_down_for_queries = 0;  // how many key-state queries still find a key down
  int modifier_releases = 0;
  std::size_t fail_event = SIZE_MAX;               // index of the event that fails
  std::function<void(Key, KeyDirection)> on_send;  // e.g. a fake application copying its selection
};

class ForegroundWindow final : public wordloom::ForegroundWindow {
 public:
  std::optional<ForegroundInfo> query() override {
    std::lock_guard lock(mutex);
    return info;
  }
  const EventCount* focus_changes() override { return changes_known ? &changes : nullptr; }
  bool window_exists(std::uint64_t handle) override {
    std::lock_guard lock(mutex);
    return !closed.contains(handle);
  }
  bool keys_reach_focus() override { return keys_reach; }
  // The focus moving to `window` (nothing: no window has it), as the platform reports it.
  void move_focus(std::optional<ForegroundInfo> window) {
    {
      std::lock_guard lock(mutex);
      info = std::move(window);
    }
    changes.add();
  }
  // The user closing a window; the focus goes nowhere.
  void close(std::uint64_t handle) {
    {
      std::lock_guard lock(mutex);
      closed.insert(handle);
    }
    move_focus(std::nullopt);
  }

  std::mutex mutex;
  std::optional<ForegroundInfo> info;
  std::set<std::uint64_t> closed;
  bool changes_known = false;  // true: a platform that reports focus changes
  EventCount changes;
  std::atomic<bool> keys_reach{true};  // false: a focused window simulated keys cannot reach
};

class Dialogs final : public wordloom::Dialogs {
 public:
  struct Message {
    MessageKind kind;
    std::string title;
    std::string text;
  };
  void message(MessageKind kind, const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex);
    messages.push_back({kind, title, text});
  }
  bool ask(MessageKind kind, const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex);
    messages.push_back({kind, title, text});
    return answer_yes;
  }
  std::optional<std::filesystem::path> save_file(const std::string&, const std::string& default_name,
                                                 const FileFilter&) override {
    std::lock_guard lock(mutex);
    last_default_name = default_name;
    return chosen_path;
  }
  std::optional<std::filesystem::path> open_file(const std::string&, const FileFilter&) override {
    std::lock_guard lock(mutex);
    return chosen_path;
  }
  std::mutex mutex;
  std::vector<Message> messages;
  bool answer_yes = false;
  std::optional<std::filesystem::path> chosen_path;  // nothing = the user cancels
  std::string last_default_name;
};

// Records every address it is asked to open; `failure` plays a desktop where no browser starts.
class Opener final : public wordloom::Opener {
 public:
  OpenFailure open_url(const std::string& url) override {
    std::lock_guard lock(mutex);
    urls.push_back(url);
    return failure;
  }
  bool open_path(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex);
    paths.push_back(path);
    return true;
  }
  std::mutex mutex;
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> paths;
  OpenFailure failure;
};

// A secret store in memory. Stopped unless a test starts it; `refuse_writes` plays a store
// that does not confirm (a locked keyring whose prompt was dismissed).
class SecretStore final : public wordloom::SecretStore {
 public:
  bool available() override { return running; }
  SecretLookup lookup(std::string_view name) override {
    std::lock_guard lock(mutex);
    if (refuse_reads) return {std::nullopt, true};
    auto it = secrets.find(std::string(name));
    if (!running || it == secrets.end()) return {};
    return {it->second, false};
  }
  bool write(std::string_view name, std::string_view value) override {
    std::lock_guard lock(mutex);
    if (!running || refuse_writes) return false;
    secrets[std::string(name)] = std::string(value);
    return true;
  }
  bool erase(std::string_view name) override {
    std::lock_guard lock(mutex);
    if (!running) return false;
    secrets.erase(std::string(name));
    return true;
  }
  std::atomic<bool> running{false};
  std::atomic<bool> refuse_writes{false};
  std::atomic<bool> refuse_reads{false};  // a store that does not answer (a dismissed unlock prompt)
  std::mutex mutex;
  std::map<std::string, std::string> secrets;
};

// The desktop's record of programs started at login, in memory.
class LoginStart final : public wordloom::LoginStart {
 public:
  std::optional<bool> enabled() override {
    std::lock_guard lock(mutex);
    return record;
  }
  bool set_enabled(bool on) override {
    std::lock_guard lock(mutex);
    if (refuse_writes || !record) return false;
    record = on;
    return true;
  }
  std::mutex mutex;
  std::optional<bool> record = false;  // nothing: a system without such a record
  bool refuse_writes = false;
};

// The desktop's own keyboard shortcuts, in memory. Its notation is the hotkey's text in brackets
// ("[Ctrl+Shift+Space]"); the keys in `unnamed_keys` have none.
class DesktopShortcuts final : public wordloom::DesktopShortcuts {
 public:
  bool available() override {
    std::lock_guard lock(mutex);
    return offered;
  }
  std::optional<std::string> binding_for(const Hotkey& hotkey) const override {
    std::lock_guard lock(mutex);
    if (unnamed_keys.contains(hotkey.key)) return std::nullopt;
    return "[" + hotkey_text(hotkey) + "]";
  }
  std::optional<DesktopShortcut> find() override {
    std::lock_guard lock(mutex);
    return entry;
  }
  bool add_or_update(const std::string& binding, const std::string& command,
                     const std::string& name) override {
    std::lock_guard lock(mutex);
    if (!offered || refuse_writes) return false;
    entry = DesktopShortcut{binding, command};
    entry_name = name;
    return true;
  }
  bool remove() override {
    std::lock_guard lock(mutex);
    if (!offered || refuse_writes) return false;
    entry.reset();
    return true;
  }
  mutable std::mutex mutex;
  bool offered = true;
  bool refuse_writes = false;
  std::optional<DesktopShortcut> entry;
  std::string entry_name;
  std::set<std::string> unnamed_keys{"É"};
};

// The desktop typing for Wordloom, in memory: `offered` by the desktop, `granted` once allowed
// (unless the desktop refuses), `typing_fails` plays a session the desktop ended.
class RemoteTyping final : public wordloom::RemoteTyping {
 public:
  bool available() override { return offered; }
  bool allowed() override { return offered && granted; }
  RemoteTypingResult allow() override {
    ++asked;
    if (!offered) return {false, "not offered"};
    if (refuse) return {false, "refused"};
    granted = true;
    return {true, "", remembers};
  }
  bool type_paste() override {
    if (!allowed() || typing_fails) return false;
    ++pastes;
    if (on_paste) on_paste();
    return true;
  }
  std::atomic<bool> offered{false};
  std::atomic<bool> granted{false};
  std::atomic<bool> refuse{false};
  std::atomic<bool> remembers{true};  // the permission outlives the run
  std::atomic<bool> typing_fails{false};
  std::atomic<int> asked{0};
  std::atomic<int> pastes{0};
  std::function<void()> on_paste;
};

// The services a test platform is made of: usually the doubles above, sometimes a real service
// (the X11 clipboard, the real HTTP client) put in place of one.
struct PlatformParts {
  wordloom::Paths* paths;
  FileIo* files;
  std::shared_ptr<HttpClient> http;
  WindowShell* windows;
  wordloom::Shortcut* shortcut;
  wordloom::Clipboard* clipboard;
  wordloom::Keyboard* keyboard;
  wordloom::ForegroundWindow* foreground;
  wordloom::Dialogs* dialogs;
  wordloom::Opener* opener;
  wordloom::SecretStore* secrets = nullptr;         // none: no secret store runs
  wordloom::RemoteTyping* remote_typing = nullptr;  // none: the in-memory double `remote`
};

class Platform final : public wordloom::Platform {
 public:
  explicit Platform(PlatformParts parts) : parts_(std::move(parts)) {}

  wordloom::Paths& paths() override { return *parts_.paths; }
  FileIo& files() override { return *parts_.files; }
  std::shared_ptr<HttpClient> http() override { return parts_.http; }
  WindowShell& windows() override { return *parts_.windows; }
  wordloom::Shortcut& shortcut() override { return *parts_.shortcut; }
  wordloom::Clipboard& clipboard() override { return *parts_.clipboard; }
  wordloom::Keyboard& keyboard() override { return *parts_.keyboard; }
  wordloom::ForegroundWindow& foreground() override { return *parts_.foreground; }
  wordloom::Dialogs& dialogs() override { return *parts_.dialogs; }
  wordloom::Opener& opener() override { return *parts_.opener; }
  wordloom::SecretStore& secrets() override { return parts_.secrets ? *parts_.secrets : no_secrets_; }

  std::string_view update_download_key() const override { return download_key; }
  bool accessibility_granted() override { return accessibility; }
  void open_accessibility_settings() override { ++accessibility_settings_opened; }
  wordloom::LoginStart& login_start() override { return login; }
  std::string trigger_command() const override { return trigger; }
  bool wayland_session() const override { return wayland; }
  wordloom::DesktopShortcuts& desktop_shortcuts() override { return desktop; }
  wordloom::RemoteTyping& remote_typing() override {
    return parts_.remote_typing ? *parts_.remote_typing : remote;
  }

  std::string download_key = "linux_x64";
  bool wayland = false;
  bool accessibility = true;
  int accessibility_settings_opened = 0;
  fake::LoginStart login;
  std::string trigger = "wordloom trigger";
  fake::DesktopShortcuts desktop;
  fake::RemoteTyping remote;

 private:
  PlatformParts parts_;
  NoSecretStore no_secrets_;
};

}  // namespace wordloom::fake
