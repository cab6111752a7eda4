// Pasting into windows out of reach of simulated keys through the desktop: the floating window
// asks whether it may, and lets the user allow it once.

#include "commands/registry.h"

namespace wordloom {

namespace {

// {"available", "allowed"}: what the desktop offers and what the user has allowed; with "error"
// when asking failed.
json remote_paste_state(RemoteTyping& remote, const std::string& error = "") {
  const bool available = remote.available();
  json state = {{"available", available}, {"allowed", available && remote.allowed()}};
  if (!error.empty()) state["error"] = error;
  return state;
}

}  // namespace

void add_remote_paste_commands(CommandTable& table, AppContext& app) {
  table.add({"get_remote_paste", {}, [&app](const CommandArgs&) -> json {
               return remote_paste_state(app.platform.remote_typing());
             }});
  table.add({"allow_remote_paste", {}, [&app](const CommandArgs&) -> json {
               RemoteTyping& remote = app.platform.remote_typing();
               if (!remote.available())
                 return remote_paste_state(remote, "This desktop cannot paste for Wordloom.");
               const RemoteTypingResult result = remote.allow();
               if (!result.ok) {
                 app.log.write("remote paste: not allowed (" + result.error + ")");
                 return remote_paste_state(remote, result.error);
               }
               app.log.write(result.remembered
                                 ? "remote paste: allowed"
                                 : "remote paste: allowed until Wordloom quits (the permission could "
                                   "not be kept)");
               json state = remote_paste_state(remote);
               state["remembered"] = result.remembered;
               return state;
             }});
}

}  // namespace wordloom
