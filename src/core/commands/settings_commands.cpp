// get_settings and save_settings.

#include "commands/registry.h"
#include "settings_model.h"

namespace wordloom {

namespace {

json get_settings(AppContext& app) {
  auto store = app.settings_store();
  if (!store) return json::object();
  return read_settings_record(*store);
}

json save_settings(AppContext& app, const json& settings) {
  std::string error;
  auto store = app.settings_store(&error);
  if (!store) return {{"success", false}, {"error", error}};

  if (settings.is_object()) {
    for (std::string_view key : saved_setting_keys()) {
      auto it = settings.find(key);
      if (it != settings.end()) store->set(key, *it);
    }
    auto hotkey = settings.find("hotkey");
    if (hotkey != settings.end() && hotkey->is_string()) {
      auto stored = store->get("hotkey");
      const std::string previous = stored && stored->is_string() ? stored->get<std::string>() : "";
      const std::string next = hotkey->get<std::string>();
      if (next != previous) {
        store->set("hotkey", next);
        ShortcutResult registered = app.shortcut.replace(next);
        if (!registered.ok) app.log.write("save_settings: hotkey registration FAILED: " + registered.error);
      }
    }
  }
  // A failed write is reported: the values stay in memory and the autosave tries again, but they
  // would be lost at exit, and the user has to know that.
  const StoreSaveResult saved = store->save();
  if (!saved.ok) {
    app.log.write("save_settings: write FAILED: " + saved.error);
    return {{"success", false}, {"error", "The settings could not be written: " + saved.error}};
  }
  return {{"success", true}};
}

}  // namespace

void add_settings_commands(CommandTable& table, AppContext& app) {
  table.add({"get_settings", {}, [&app](const CommandArgs&) { return get_settings(app); }});
  table.add({"save_settings", {args::any("settings")}, [&app](const CommandArgs& a) {
               return save_settings(app, a.value("settings"));
             }});
}

}  // namespace wordloom
