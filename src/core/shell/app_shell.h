#pragma once
// The application shell's decisions, the same on every platform: what start-up does and in which
// order, what each tray item and a hotkey press do, what a second launch and a lost focus do, and
// when the application is ready (its floating page listens for "show-floating"). A platform's
// desktop entry point builds an AppShell over its AppCore and forwards its toolkit's signals here.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_core.h"
#include "shell/tray_menu.h"

namespace wordloom::shell {

class AppShell {
 public:
  // `quit` ends the application (the toolkit's loop).
  AppShell(AppCore& core, std::function<void()> quit);
  ~AppShell();  // stops following the settings file
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  // Start-up, once the toolkit runs: hotkey presses start the main flow, the hidden floating
  // window is built, the stored hotkey is registered (a failure leaves Wordloom without one), and
  // settings saved by another process (`wordloom invoke save_settings`) are followed: the pages
  // hear "settings-changed" and a new hotkey is registered. Each change of the hotkey's status is
  // written to the debug log and sent to the pages ("hotkey-status-changed").
  // False, with `error` set, when the floating window cannot be built.
  bool start(std::string* error);

  // One tray menu item was chosen.
  void on_tray_action(TrayAction action);
  // How the tray shows that an update check runs: called with true when one starts (from the
  // UI thread) and with false when its answer is in (from a worker), before its dialog.
  void set_update_check_shown(std::function<void(bool checking)> show) { show_update_check_ = std::move(show); }
  // The executable was started again while this copy runs.
  void on_second_launch();
  // Another program asked for what the hotkey does (`wordloom trigger`, bound to a key by the
  // desktop where the hotkey cannot be grabbed).
  void on_trigger_request();
  // The floating window lost the keyboard focus to another program.
  void on_floating_focus_lost();
  // The user asked to close the settings window (its close button or the system's close key); the
  // adapter leaves the window alone and the shell closes it, or has the page ask first.
  void on_settings_close_requested();
  // A page of the window `label` started listening for `event`. True exactly once: when the
  // floating page is first ready to show a capture (the application stops being busy then).
  bool on_page_listening(std::string_view label, std::string_view event);

  // After start: one line for the terminal that says Wordloom runs and how to use it (the hotkey
  // as registered, or why there is none), and to connect an AI provider while none is usable.
  const std::string& start_message() const { return start_message_; }

  // The one desktop notification at start, when there is something to say: to connect an AI
  // provider while none is usable, and how to reach the settings where the desktop shows no
  // tray icon (`tray_shown` false). Nothing when a tray shows the icon and a provider is usable.
  struct Notice {
    std::string title;
    std::string body;
  };
  std::optional<Notice> start_notice(bool tray_shown) const;

 private:
  AppCore& core_;
  std::function<void()> quit_;
  std::function<void(bool)> show_update_check_;
  std::atomic<bool> checking_updates_{false};  // a second choice of the item starts nothing
  bool floating_ready_ = false;
  std::string hotkey_shown_;  // the registered hotkey as the user reads it, empty without one
  bool provider_usable_ = true;
  std::string start_message_;
};

}  // namespace wordloom::shell
