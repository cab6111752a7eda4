// The small window commands and the accessibility pair (answered by the platform).

#include "commands/registry.h"
#include "window_rules.h"

namespace wordloom {

void add_window_commands(CommandTable& table, AppContext& app) {
  table.add({"hide_floating", {}, [&app](const CommandArgs&) -> json {
               if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
               return nullptr;
             }});
  // The floating page has rendered the text of "show-floating": the window may show now.
  table.add({"floating_rendered", {}, [&app](const CommandArgs&) -> json {
               app.state.floating_renders().add();
               return nullptr;
             }});
  table.add({"open_settings", {args::string_or_null("tab")}, [&app](const CommandArgs& a) -> json {
               open_settings_window(app, a.optional_string("tab"));
               return nullptr;
             }});
  table.add({"close_settings_window", {}, [&app](const CommandArgs&) -> json {
               close_settings_window(app);
               return nullptr;
             }});
  // The settings page says whether it holds unsaved changes: closing the window then asks first.
  table.add({"set_settings_unsaved", {{"unsaved", args::is_bool()}}, [&app](const CommandArgs& a) -> json {
               app.state.set_settings_unsaved(a.value("unsaved").get<bool>());
               return nullptr;
             }});
  table.add({"check_accessibility_permission", {}, [&app](const CommandArgs&) -> json {
               return {{"granted", app.platform.accessibility_granted()}};
             }});
  table.add({"open_accessibility_settings", {}, [&app](const CommandArgs&) -> json {
               app.platform.open_accessibility_settings();
               return nullptr;
             }});
}

}  // namespace wordloom
