// The tray icon on Windows: Shell_NotifyIconW, the popup menu, and the icon's click messages.

#include "windows/win32_tray.h"

#include <shellapi.h>
#include <windowsx.h>

#include <stdexcept>
#include <string>

#include "win32/wide_text.h"

namespace wordloom::windows {

namespace {

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = Win32Tray::kIconId;
  return data;
}

}  // namespace

HMENU build_tray_menu() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  const auto items = shell::tray_menu();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const shell::TrayItem& item = items[i];
    const UINT command = static_cast<UINT>(i + 1);
    if (item.is_separator()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuW(menu, MF_STRING, command, win32::to_wide(item.caption).c_str());
    if (item.action == shell::kTraySecondaryAction) SetMenuDefaultItem(menu, command, FALSE);
  }
  return menu;
}

std::optional<shell::TrayAction> tray_menu_action(UINT command) {
  const auto items = shell::tray_menu();
  if (command == 0 || command > items.size() || items[command - 1].is_separator()) return std::nullopt;
  return items[command - 1].action;
}

Win32Tray::Win32Tray(HICON icon, TrayHandler handler)
    : icon_(icon),
      handler_(std::move(handler)),
      taskbar_created_message_(RegisterWindowMessageW(L"TaskbarCreated")) {
  // A top-level window: message-only windows miss the "TaskbarCreated" broadcast, and the menu
  // needs a window that can come to the foreground.
  window_ = std::make_unique<HandlerWindow>(
      HandlerWindow::Kind::HiddenTopLevel, L"Wordloom.Tray",
      [this](UINT message, WPARAM wparam, LPARAM lparam) { return on_message(message, wparam, lparam); });
  // Explorer runs unelevated: an elevated copy must let its broadcast in.
  ChangeWindowMessageFilterEx(window_->handle(), taskbar_created_message_, MSGFLT_ALLOW, nullptr);
  menu_ = build_tray_menu();
  if (!menu_)
    throw std::runtime_error("the tray menu cannot be built: " + win32::windows_error_text(GetLastError()));
  add_icon();
}

void Win32Tray::show_update_check(bool checking) {
  const auto items = shell::tray_menu();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != shell::kCheckUpdatesItemId) continue;
    const UINT command = static_cast<UINT>(i + 1);
    const std::wstring caption =
        win32::to_wide(checking ? shell::kCheckingForUpdatesCaption : items[i].caption);
    ModifyMenuW(menu_, command, MF_BYCOMMAND | MF_STRING | (checking ? MF_GRAYED : MF_ENABLED), command,
                caption.c_str());
  }
}

Win32Tray::~Win32Tray() {
  NOTIFYICONDATAW data = icon_data(window_->handle());
  Shell_NotifyIconW(NIM_DELETE, &data);
  window_.reset();
  DestroyMenu(menu_);
}

void Win32Tray::add_icon() {
  NOTIFYICONDATAW data = icon_data(window_->handle());
  // After an Explorer restart the old icon is gone; anywhere else this clears the way for NIM_ADD.
  Shell_NotifyIconW(NIM_DELETE, &data);
  // NIF_SHOWTIP: with NOTIFYICON_VERSION_4 the shell shows the tooltip only when asked to.
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_;
  const std::wstring tip = win32::to_wide(shell::kTrayTooltip);
  tip.copy(data.szTip, std::size(data.szTip) - 1);
  icon_shown_ = Shell_NotifyIconW(NIM_ADD, &data);
  if (!icon_shown_) return;
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
}

std::optional<LRESULT> Win32Tray::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == taskbar_created_message_) {
    add_icon();
    return 0;
  }
  if (message != kIconMessage || HIWORD(lparam) != kIconId) return std::nullopt;
  switch (LOWORD(lparam)) {
    case NIN_SELECT:     // a left click
    case NIN_KEYSELECT:  // Space or Enter on the icon
      if (handler_) handler_(shell::kTraySecondaryAction);
      break;
    case WM_CONTEXTMENU:  // a right click, or the menu key on the icon
      show_menu({GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
      break;
    default:
      break;
  }
  return 0;
}

void Win32Tray::show_menu(POINT anchor) {
  // Without the foreground, the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(window_->handle());
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu_, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                     anchor.x, anchor.y, 0, window_->handle(), nullptr));
  // Lets the menu close properly when it is opened again right away.
  PostMessageW(window_->handle(), WM_NULL, 0, 0);
  if (auto action = tray_menu_action(command); action && handler_) handler_(*action);
}

}  // namespace wordloom::windows
