// The small window commands and the accessibility pair (X11 needs no accessibility grant).

#include <chrono>
#include <thread>

#include "commands/registry.h"

namespace wordloom {

namespace {
// Gives a just-created settings page time to load and subscribe before the tab event.
constexpr auto kNavigateDelay = std::chrono::milliseconds(300);
}  // namespace

void add_window_commands(CommandTable& table, AppContext& app) {
  table.add({"hide_floating", {}, [&app](const CommandArgs&) -> json {
               if (app.windows.exists(kFloatingLabel)) app.windows.hide(kFloatingLabel);
               return nullptr;
             }});
  table.add({"open_settings", {args::string_or_null("tab")}, [&app](const CommandArgs& a) -> json {
               app.windows.show_settings_window();
               if (auto tab = a.optional_string("tab")) {
                 app.tasks.post([&app, tab = *tab] {
                   std::this_thread::sleep_for(kNavigateDelay);
                   if (app.windows.exists(kSettingsLabel)) app.windows.emit("navigate-to-tab", tab);
                 });
               }
               return nullptr;
             }});
  table.add({"close_settings_window", {}, [&app](const CommandArgs&) -> json {
               if (app.windows.exists(kSettingsLabel)) app.windows.close(kSettingsLabel);
               return nullptr;
             }});
  table.add({"check_accessibility_permission", {}, [](const CommandArgs&) -> json {
               return {{"granted", true}};
             }});
  table.add({"open_accessibility_settings", {}, [](const CommandArgs&) -> json { return nullptr; }});
}

}  // namespace wordloom
