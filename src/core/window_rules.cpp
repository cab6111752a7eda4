#include "window_rules.h"

#include "settings_model.h"

namespace wordloom {

bool floating_hides_on_focus_loss(AppContext& app) {
  if (app.state.is_capturing()) return false;
  auto store = app.settings_store();
  return !(store && stored_switch(*store, "stickyTooltip"));
}

void on_floating_focus_lost(AppContext& app) {
  if (!floating_hides_on_focus_loss(app)) return;
  if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
}

void open_settings_window(AppContext& app, std::optional<std::string> tab) {
  // Set before the window comes up, so a page that starts listening meanwhile finds it; a request
  // without a tab clears an older one that no page took.
  app.state.set_pending_settings_tab(tab);
  app.windows.show_settings_window();
  if (tab && app.windows.emit(kNavigateToTabEvent, *tab)) app.state.take_pending_settings_tab();
}

void deliver_pending_settings_tab(AppContext& app) {
  if (auto tab = app.state.take_pending_settings_tab()) app.windows.emit(kNavigateToTabEvent, *tab);
}

void close_settings_window(AppContext& app) {
  app.state.set_settings_unsaved(false);
  if (app.windows.exists(kSettingsLabel)) app.windows.close(kSettingsLabel);
}

void on_settings_close_requested(AppContext& app) {
  if (app.state.settings_unsaved() && app.windows.emit(kSettingsCloseRequestedEvent, nullptr)) return;
  close_settings_window(app);
}

}  // namespace wordloom
