#include "window_rules.h"

namespace wordloom {

bool floating_hides_on_focus_loss(AppContext& app) {
  if (app.state.is_capturing()) return false;
  if (auto store = app.settings_store()) {
    auto sticky = store->get("stickyTooltip");
    if (sticky && sticky->is_boolean() && sticky->get<bool>()) return false;
  }
  return true;
}

void on_floating_focus_lost(AppContext& app) {
  if (!floating_hides_on_focus_loss(app)) return;
  if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
}

}  // namespace wordloom
