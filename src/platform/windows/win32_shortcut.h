#pragma once
// The global shortcut on Windows: RegisterHotKey on a message-only window of the UI thread (a
// registration belongs to the thread that made it), WM_HOTKEY to the press handler. MOD_NOREPEAT
// keeps a held hotkey from counting again.

#include <memory>
#include <optional>
#include <string>

#include "hotkey.h"
#include "services/shortcut.h"
#include "windows/ui_thread.h"

namespace wordloom::windows {

// What RegisterHotKey takes for a hotkey: MOD_* bits and a virtual-key code.
struct Win32Hotkey {
  UINT modifiers = 0;
  UINT virtual_key = 0;
  bool operator==(const Win32Hotkey&) const = default;
};

// The Windows modifiers and key of a parsed hotkey (without MOD_NOREPEAT), or nothing when no
// key of the current keyboard layout types it. Any thread.
std::optional<Win32Hotkey> win32_hotkey(const Hotkey& hotkey);

class Win32Shortcut final : public Shortcut {
 public:
  // Any thread; the window is made on `ui`, which must outlive this object.
  // Throws std::runtime_error when the UI thread cannot make it.
  explicit Win32Shortcut(UiThread& ui);
  // Releases the hotkey. Any thread, while `ui` still runs its loop (or on the UI thread).
  ~Win32Shortcut() override;
  Win32Shortcut(const Win32Shortcut&) = delete;
  Win32Shortcut& operator=(const Win32Shortcut&) = delete;

  // Any thread. Releases the current hotkey first, so an unusable text leaves none at all.
  ShortcutResult replace(const std::string& hotkey) override;

 private:
  ShortcutResult register_on_ui_thread(const std::string& hotkey);
  ShortcutResult register_hotkey(const std::string& hotkey);  // after release(); sets a bound status
  void release();

  UiThread& ui_;
  std::unique_ptr<HandlerWindow> window_;  // UI thread only
  bool registered_ = false;                // UI thread only
};

}  // namespace wordloom::windows
