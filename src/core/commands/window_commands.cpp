// The small window commands and the accessibility pair (answered by the platform).

#include <chrono>

#include "commands/registry.h"

namespace wordloom {

namespace {
// Gives a just-created settings page time to load and subscribe before the tab event.
constexpr auto kNavigateDelay = std::chrono::milliseconds(300);
}  // namespace

void add_window_commands(CommandTable& table, AppContext& app, Pace& pace) {
  table.add({"hide_floating", {}, [&app](const CommandArgs&) -> json {
               if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
               return nullptr;
             }});
  table.add({"open_settings", {args::string_or_null("tab")}, [&app, &pace](const CommandArgs& a) -> json {
               app.windows.show_settings_window();
               if (auto tab = a.optional_string("tab")) {
                 app.tasks.post([&app, &pace, tab = *tab] {
                   pace.sleep(kNavigateDelay);
                   if (app.windows.exists(kSettingsLabel)) app.windows.emit("navigate-to-tab", tab);
                 });
               }
               return nullptr;
             }});
  table.add({"close_settings_window", {}, [&app](const CommandArgs&) -> json {
               if (app.windows.exists(kSettingsLabel)) app.windows.close(kSettingsLabel);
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
