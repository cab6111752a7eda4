#include "shell/app_shell.h"

#include "commands/update_check.h"
#include "flows/hotkey_flow.h"
#include "settings_model.h"
#include "window_rules.h"

namespace wordloom::shell {

AppShell::AppShell(AppCore& core, std::function<void()> quit) : core_(core), quit_(std::move(quit)) {}

bool AppShell::start(std::string* error) {
  AppContext& app = core_.app;
  app.shortcut.set_press_handler([&app] { on_hotkey_pressed(app); });
  if (!app.windows.create_floating_window()) {
    if (error) *error = "the floating window cannot be created";
    return false;
  }
  auto store = app.settings_store();
  app.shortcut.replace(startup_hotkey(store.get()));  // a failure leaves Wordloom without a hotkey
  return true;
}

void AppShell::on_tray_action(TrayAction action) {
  AppContext& app = core_.app;
  switch (action) {
    case TrayAction::ProcessSelection:
      app.tasks.post([&app] { trigger_process_selected_text(app); });
      break;
    case TrayAction::OpenSettings:
      app.windows.show_settings_window();
      break;
    case TrayAction::CheckForUpdates:
      tray_update_check(app);
      break;
    case TrayAction::Quit:
      if (quit_) quit_();
      break;
  }
}

void AppShell::on_second_launch() {
  core_.app.windows.show_settings_window();
}

void AppShell::on_floating_focus_lost() {
  wordloom::on_floating_focus_lost(core_.app);
}

bool AppShell::on_page_listening(std::string_view label, std::string_view event) {
  if (floating_ready_ || label != kFloatingLabel || event != "show-floating") return false;
  floating_ready_ = true;
  return true;
}

}  // namespace wordloom::shell
