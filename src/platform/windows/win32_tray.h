#pragma once
// The tray icon on Windows (the notification area): its tooltip, a left click that opens the
// settings window, and the popup menu of shell/tray_menu.h on a right click. The icon comes back
// when Explorer restarts ("TaskbarCreated").

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "shell/tray_menu.h"
#include "windows/ui_thread.h"

namespace wordloom::windows {

// What choosing a tray item (or clicking the icon) does. UI thread.
using TrayHandler = std::function<void(shell::TrayAction)>;

// The tray menu model as a popup menu: each item's command is its index in the model plus one,
// and the item a left click stands for is the default (bold) one. The caller destroys the menu.
HMENU build_tray_menu();
// The action of a command of build_tray_menu()'s menu; nothing for 0 (no choice) or unknown ones.
std::optional<shell::TrayAction> tray_menu_action(UINT command);

class Win32Tray {
 public:
  // The icon's messages to the tray window, in the NOTIFYICON_VERSION_4 form: the event in the
  // low word of lParam, the icon id in its high word, the anchor point in wParam.
  static constexpr UINT kIconMessage = WM_APP + 1;
  static constexpr UINT kIconId = 1;

  // UI thread only. `icon` stays the caller's and must outlive the tray. When the shell does not
  // take the icon yet (Explorer still starting), it is added once the taskbar announces itself.
  // Throws std::runtime_error when the tray window cannot be created.
  Win32Tray(HICON icon, TrayHandler handler);
  ~Win32Tray();  // UI thread only
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  // The update check's item reads "Checking for updates…" and cannot be chosen while `checking`.
  // UI thread only.
  void show_update_check(bool checking);

  // Whether the shell took the icon at the last attempt.
  bool icon_shown() const { return icon_shown_; }
  // The hidden window that receives the icon's messages.
  HWND window() const { return window_->handle(); }

 private:
  std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam);
  void add_icon();
  void show_menu(POINT anchor);

  HICON icon_;
  TrayHandler handler_;
  UINT taskbar_created_message_;
  HMENU menu_ = nullptr;
  std::unique_ptr<HandlerWindow> window_;
  bool icon_shown_ = false;
};

}  // namespace wordloom::windows
