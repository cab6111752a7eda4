#pragma once
// The tray icon and its menu (AppIndicator: a StatusNotifierItem where a tray host listens, else
// an XEmbed icon). AppIndicator has no left-click activation: "Open Settings" is the way to the
// settings window, and a middle click does the same.

#include <functional>
#include <string>

#include "shell/tray_menu.h"

typedef struct _AppIndicator AppIndicator;
struct _GtkWidget;

namespace wordloom::gtk {

// What choosing an item of the menu (shell/tray_menu.h) does. Main thread.
using TrayHandler = std::function<void(shell::TrayAction)>;

class Tray {
 public:
  // `icon_dir` holds `icon_name`.png. Main thread only. Throws std::runtime_error when the
  // indicator cannot be built.
  Tray(const std::string& icon_dir, const std::string& icon_name, TrayHandler handler);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Menu plumbing (main thread).
  void activate(const char* item_id);

  // The update check's item reads "Checking for updates…" and cannot be chosen while `checking`.
  // Main thread.
  void show_update_check(bool checking);

 private:
  TrayHandler handler_;
  AppIndicator* indicator_ = nullptr;
  struct _GtkWidget* check_item_ = nullptr;
  std::string check_caption_;
};

}  // namespace wordloom::gtk
