// show_warning: a native warning box; the answer comes once the user has closed it.

#include "commands/registry.h"

namespace wordloom {

void add_warning_commands(CommandTable& table, AppContext& app) {
  table.add({"show_warning", {args::string("message")}, [&app](const CommandArgs& a) -> json {
               app.dialogs.message(MessageKind::Warning, "Wordloom", a.string("message"));
               return {{"success", true}};
             }});
}

}  // namespace wordloom
