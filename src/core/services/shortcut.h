#pragma once
// The global shortcut service: one registered hotkey at a time, and what became of it.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace wordloom {

struct ShortcutResult {
  bool ok = true;
  std::string error;  // why registration failed, for the log
};

// How the hotkey reaches Wordloom.
// (No value is called None: X11's headers define that name as a macro.)
enum class ShortcutMechanism {
  Unavailable,  // no way to register one here
  X11Grab,      // an X11 key grab on the root window
  Portal,       // the desktop's GlobalShortcuts portal (Wayland sessions)
  System,       // the system's own hotkey registration (Windows)
};

// Where the registration stands.
enum class ShortcutState {
  NoHotkey,  // no hotkey wanted (or nothing tried yet)
  Bound,     // the hotkey works
  Waiting,   // asked; the desktop has not answered yet (it may be asking the user)
  Refused,   // the desktop (or the user in its dialog) said no
  Failed,    // the hotkey could not be set up
};

// The names the page and the command line read.
constexpr std::string_view shortcut_mechanism_name(ShortcutMechanism mechanism) {
  switch (mechanism) {
    case ShortcutMechanism::X11Grab:
      return "x11-grab";
    case ShortcutMechanism::Portal:
      return "portal";
    case ShortcutMechanism::System:
      return "system";
    case ShortcutMechanism::Unavailable:
      break;
  }
  return "none";
}

constexpr std::string_view shortcut_state_name(ShortcutState state) {
  switch (state) {
    case ShortcutState::Bound:
      return "bound";
    case ShortcutState::Waiting:
      return "waiting";
    case ShortcutState::Refused:
      return "refused";
    case ShortcutState::Failed:
      return "failed";
    case ShortcutState::NoHotkey:
      break;
  }
  return "none";
}

struct ShortcutStatus {
  ShortcutMechanism mechanism = ShortcutMechanism::Unavailable;
  ShortcutState state = ShortcutState::NoHotkey;
  std::string trigger;  // the keys as the desktop reports them ("" when it reports none)
  std::string message;  // one short sentence for the user and the log
  bool operator==(const ShortcutStatus&) const = default;
};

class Shortcut {
 public:
  virtual ~Shortcut() = default;
  // Replaces the registered global shortcut with `hotkey` (an empty text registers nothing).
  // Where the desktop answers later, this returns once the request is sent; the outcome then
  // arrives as a status change.
  virtual ShortcutResult replace(const std::string& hotkey) = 0;

  // What a press of the registered hotkey does (the application shell sets it once). Presses
  // and auto-repeats of a held hotkey count once; releases do not count.
  void set_press_handler(std::function<void()> handler) {
    std::lock_guard lock(handler_mutex_);
    on_press_ = std::move(handler);
  }

  // The registration as it stands now. Any thread.
  ShortcutStatus status() const {
    std::lock_guard lock(handler_mutex_);
    return status_;
  }
  // Told each time the status changes, on the thread that changed it (the application shell
  // sets it once).
  void set_status_handler(std::function<void(const ShortcutStatus&)> handler) {
    std::lock_guard lock(handler_mutex_);
    on_status_ = std::move(handler);
  }

  // While paused (the settings window records a new hotkey) a press is not the hotkey's: the
  // core ignores every press, and an implementation that can lets go of its keys meanwhile, so
  // that they reach the focused window. Pauses nest; each pause is ended by one resume (see
  // ShortcutPause). Any thread but the one that delivers presses.
  void pause() {
    std::lock_guard lock(pause_mutex_);
    if (pauses_++ == 0) paused_changed(true);
  }
  void resume() {
    std::lock_guard lock(pause_mutex_);
    if (pauses_ > 0 && --pauses_ == 0) paused_changed(false);
  }
  // Without a lock: the thread that delivers presses asks while a pause may wait for it.
  bool paused() const { return pauses_.load() > 0; }

 protected:
  // Told when the first pause starts and when the last one ends, one call at a time.
  virtual void paused_changed(bool /*paused*/) {}

  // Implementations call this for each press, from any thread.
  void notify_pressed() {
    std::function<void()> handler;
    {
      std::lock_guard lock(handler_mutex_);
      handler = on_press_;
    }
    if (handler) handler();
  }

  // Implementations call this whenever the registration changes, from any thread; the handler
  // hears only real changes.
  void set_status(ShortcutStatus status) {
    std::function<void(const ShortcutStatus&)> handler;
    {
      std::lock_guard lock(handler_mutex_);
      if (status == status_) return;
      status_ = status;
      handler = on_status_;
    }
    if (handler) handler(status);
  }

 private:
  mutable std::mutex handler_mutex_;
  std::function<void()> on_press_;
  std::function<void(const ShortcutStatus&)> on_status_;
  ShortcutStatus status_;
  std::mutex pause_mutex_;  // one change of the pause at a time
  std::atomic<unsigned> pauses_{0};
};

// Pauses the shortcut from construction to destruction.
class ShortcutPause {
 public:
  explicit ShortcutPause(Shortcut& shortcut) : shortcut_(shortcut) { shortcut_.pause(); }
  ~ShortcutPause() { shortcut_.resume(); }
  ShortcutPause(const ShortcutPause&) = delete;
  ShortcutPause& operator=(const ShortcutPause&) = delete;

 private:
  Shortcut& shortcut_;
};

}  // namespace wordloom
