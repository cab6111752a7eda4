#include "flows/hotkey_flow.h"

namespace wordloom {

void trigger_process_selected_text(AppContext& app) {
  // Placeholder until selection capture lands: show the window with nothing captured.
  app.log.write("trigger_process_selected_text: HOTKEY FIRED");
  if (!app.windows.exists(kFloatingLabel)) app.windows.create_floating_window();
  app.windows.emit("show-floating", "");
  app.windows.show(kFloatingLabel);
  app.windows.focus(kFloatingLabel);
}

void on_hotkey_pressed(AppContext& app) {
  if (app.windows.is_visible(kFloatingLabel)) {
    app.windows.hide(kFloatingLabel);
    return;
  }
  app.tasks.post([&app] { trigger_process_selected_text(app); });
}

}  // namespace wordloom
