// extract_links: "Label: URL" and "Label (URL)" references turned into links.

#include "commands/registry.h"
#include "links.h"

namespace wordloom {

void add_link_commands(CommandTable& table, AppContext&) {
  table.add({"extract_links", {args::string("text")}, [](const CommandArgs& a) -> json {
               return extract_links(a.value("text").get_ref<const std::string&>()).to_json();
             }});
}

}  // namespace wordloom
