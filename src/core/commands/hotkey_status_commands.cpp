// The hotkey's status for the settings page: the command that reads it, and the log line and
// event of each change; and the pause of the hotkey while the page records a new one.

#include "commands/hotkey_status.h"
#include "commands/registry.h"
#include "flows/pace.h"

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

namespace {

json pause_hotkey(AppContext& app, CallControl& call, Pace& pace) {
  ShortcutPause pause(app.shortcut);
  app.log.write("hotkey: paused while the settings window records a new hotkey");
  const auto until = pace.now() + kHotkeyPauseLimit;
  while (!call.cancelled() && pace.now() < until) pace.sleep(kHotkeyPausePoll);
  app.log.write(std::string("hotkey: resumed") + (call.cancelled() ? "" : " after the longest pause"));
  return nullptr;
}

}  // namespace

void add_hotkey_status_commands(CommandTable& table, AppContext& app, Pace& pace) {
  table.add({"get_hotkey_status", {}, [&app](const CommandArgs&) -> json {
               return hotkey_status_answer(app, app.shortcut.status());
             }});
  table.add({"pause_hotkey", {}, [&app, &pace](const CommandArgs& a) -> json {
               return pause_hotkey(app, a.call(), pace);
             }});
}

}  // namespace wordloom
