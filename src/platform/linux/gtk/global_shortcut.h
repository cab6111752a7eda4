#pragma once
// The global shortcut on X11: one key grab on the root window for each combination of the lock
// modifiers (none, CapsLock, NumLock, both), so the hotkey works whatever locks are on. Presses
// reach the handler on the main thread; releases and auto-repeat do not.

#include <functional>
#include <optional>
#include <string>

#include "hotkey.h"
#include "services/shortcut.h"

typedef union _XEvent XEvent;
typedef struct _XDisplay Display;

namespace wordloom::gtk {

// The X keysym for a key of the hotkey grammar, or nothing when X has none.
std::optional<unsigned long> keysym_for_key(const std::string& key);

class GlobalShortcut final : public Shortcut {
 public:
  // `through_xwayland`: the session is Wayland, where the grab hears keys only over X11 windows
  // (the status says so).
  explicit GlobalShortcut(bool through_xwayland = false);
  ~GlobalShortcut() override;

  // Any thread. Releases the current grab first, so an unusable text leaves no shortcut at all.
  ShortcutResult replace(const std::string& hotkey) override;

  // Event plumbing (main thread): true when the event was the hotkey's.
  bool handle(const XEvent& event);

 protected:
  // Paused, the keys are let go (they reach the focused window) and taken again on resume.
  void paused_changed(bool paused) override;

 private:
  ShortcutResult grab(const Hotkey& hotkey);
  void ungrab();
  // Takes or lets go of the X grabs of the active combination, which stays known; grab_keys
  // answers the server's error (0: none).
  int grab_keys(Display* display);
  void release_keys(Display* display);
  void report(ShortcutState state, std::string trigger, std::string message);

  const bool through_xwayland_;

  bool filter_installed_ = false;
  bool paused_ = false;  // main thread only
  // The active grab (main thread only).
  int keycode_ = 0;
  unsigned modifiers_ = 0;
  bool held_ = false;
  unsigned long last_press_time_ = 0;  // X server time of the last press or repeat
  unsigned long repeat_gap_ms_ = 0;    // longest time from a press to its next repeat
};

}  // namespace wordloom::gtk
