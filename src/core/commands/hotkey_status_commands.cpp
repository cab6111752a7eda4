// The hotkey's status for the settings page: the command that reads it, and the log line and
// event of each change.

#include "commands/hotkey_status.h"
#include "commands/registry.h"

namespace wordloom {

json hotkey_status_answer(AppContext& app, const ShortcutStatus& status) {
  return {{"mechanism", shortcut_mechanism_name(status.mechanism)},
          {"state", shortcut_state_name(status.state)},
          {"trigger", status.trigger},
          {"message", status.message},
          {"waylandSession", app.platform.wayland_session()},
          {"triggerCommand", app.platform.trigger_command()}};
}

void follow_hotkey_status(AppContext& app) {
  app.shortcut.set_status_handler([&app](const ShortcutStatus& status) {
    app.log.write("hotkey: " + status.message);
    app.windows.emit(kHotkeyStatusEvent, hotkey_status_answer(app, status));
  });
}

void add_hotkey_status_commands(CommandTable& table, AppContext& app) {
  table.add({"get_hotkey_status", {}, [&app](const CommandArgs&) -> json {
               return hotkey_status_answer(app, app.shortcut.status());
             }});
}

}  // namespace wordloom
