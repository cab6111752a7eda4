// search_google (search links for the user's engines) and open_url (the browser, for web and
// mail addresses only).

#include "commands/open_url.h"
#include "commands/registry.h"
#include "web_search.h"

namespace wordloom {

void open_checked_url(AppContext& app, std::string_view routine, const std::string& url) {
  if (auto reason = refuse_to_open(url)) {
    // The address itself is not logged: it may carry anything.
    app.log.write(std::string(routine) + ": refused to open an address: " + *reason);
    return;
  }
  app.opener.open_url(url);  // a failure is nobody's to act on
}

void add_search_commands(CommandTable& table, AppContext& app) {
  table.add({"search_google", {args::string("query")}, [&app](const CommandArgs& a) -> json {
               std::optional<json> engines;
               if (auto store = app.settings_store()) engines = store->get("customSearchEngines");
               return search_links(a.value("query").get_ref<const std::string&>(), engines);
             }});
  table.add({"open_url", {args::string("url")}, [&app](const CommandArgs& a) -> json {
               open_checked_url(app, "open_url", a.string("url"));
               return nullptr;
             }});
}

}  // namespace wordloom
