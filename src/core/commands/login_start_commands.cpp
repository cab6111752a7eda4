// Starting Wordloom at login: the settings window's switch reads the desktop's own record and
// changes it at once (it is no setting saved with the others).

#include "commands/registry.h"

namespace wordloom {

namespace {

// {"available", "enabled"}: what the record says now; with "error" when a change failed.
json login_start_state(LoginStart& login_start, const char* error = nullptr) {
  const std::optional<bool> enabled = login_start.enabled();
  json state = {{"available", enabled.has_value()}, {"enabled", enabled.value_or(false)}};
  if (error) state["error"] = error;
  return state;
}

}  // namespace

void add_login_start_commands(CommandTable& table, AppContext& app) {
  table.add({"get_start_at_login", {}, [&app](const CommandArgs&) -> json {
               return login_start_state(app.platform.login_start());
             }});
  table.add({"set_start_at_login", {{"enabled", args::is_bool()}}, [&app](const CommandArgs& a) -> json {
               LoginStart& login_start = app.platform.login_start();
               const bool on = a.value("enabled").get<bool>();
               if (!login_start.enabled())
                 return login_start_state(login_start, "This system cannot start Wordloom at login.");
               if (!login_start.set_enabled(on))
                 return login_start_state(login_start,
                                          on ? "Wordloom could not be set to start at login."
                                             : "Wordloom could not be kept from starting at login.");
               app.log.write(std::string("start at login: ") + (on ? "on" : "off"));
               return login_start_state(login_start);
             }});
}

}  // namespace wordloom
