// search_google (search links for the user's engines) and open_url (the browser, for web and
// mail addresses only; a failure to start one is the command's rejection).

#include "commands/open_url.h"

#include <stdexcept>
#include "commands/registry.h"
#include "web_search.h"

namespace wordloom {

std::optional<std::string> open_checked_url(AppContext& app, std::string_view routine, const std::string& url) {
  // The address itself is never logged: it may carry anything.
  if (auto reason = refuse_to_open(url)) {
    app.log.write(std::string(routine) + ": refused to open an address: " + *reason);
    return "This address is not opened: " + *reason;
  }
  if (auto failure = app.opener.open_url(url)) {
    const std::string text = kNoBrowserOpened + *failure;
    app.log.write(std::string(routine) + ": " + text);
    return text;
  }
  return std::nullopt;
}

void add_search_commands(CommandTable& table, AppContext& app) {
  table.add({"search_google", {args::string("query")}, [&app](const CommandArgs& a) -> json {
               std::optional<json> engines;
               if (auto store = app.settings_store()) engines = store->get("customSearchEngines");
               return search_links(a.value("query").get_ref<const std::string&>(), engines);
             }});
  table.add({"open_url", {args::string("url")}, [&app](const CommandArgs& a) -> json {
               if (auto failure = open_checked_url(app, "open_url", a.string("url")))
                 throw CommandRefusal(*failure);
               return nullptr;
             }});
}

}  // namespace wordloom
