// get_settings and save_settings.

#include "commands/desktop_shortcut.h"
#include "commands/display_mode.h"
#include "commands/registry.h"
#include "hotkey.h"
#include "providers.h"
#include "settings_model.h"

namespace wordloom {

namespace {

constexpr ProviderKind kProviderKinds[] = {ProviderKind::OpenAi, ProviderKind::Anthropic};

json get_settings(AppContext& app) {
  auto store = app.settings_store();
  if (!store) return json::object();
  json record = read_settings_record(*store);
  ProviderKeys keys = app.provider_keys(*store);
  for (ProviderKind kind : kProviderKinds) {
    StoredKey key = keys.stored(kind);
    // A key the keyring did not give is left out, so a save of this record keeps it.
    if (key.unknown)
      record.erase(std::string(provider_members(kind).key));
    else
      record[std::string(provider_members(kind).key)] = std::move(key.value);
  }
  return record;
}

// Why the providers' members of `settings` cannot be kept, or "" when they can. Checked before
// anything is copied, so a refused save changes nothing.
std::string provider_settings_problem(const json& settings) {
  for (ProviderKind kind : kProviderKinds) {
    const ProviderMembers members = provider_members(kind);
    auto key = settings.find(members.key);
    if (key != settings.end() && key->is_string()) {
      if (auto problem = key_problem(key->get_ref<const std::string&>())) {
        return std::string(provider_label(kind)) + " API key: " + *problem;
      }
    }
    auto address = settings.find(members.base_url);
    if (address != settings.end() && address->is_string()) {
      if (auto problem = endpoint_problem(address->get_ref<const std::string&>())) {
        return std::string(provider_label(kind)) + " endpoint: " + *problem;
      }
    }
  }
  return "";
}

bool is_provider_key(std::string_view member, ProviderKind& kind) {
  for (ProviderKind k : kProviderKinds) {
    if (provider_members(k).key == member) {
      kind = k;
      return true;
    }
  }
  return false;
}

json save_settings(AppContext& app, const json& settings) {
  std::string error;
  auto store = app.settings_store(&error);
  if (!store) return {{"success", false}, {"error", error}};

  std::string keyring_problem;  // the rest is kept; the user learns what the keyring did not do
  if (settings.is_object()) {
    if (std::string problem = provider_settings_problem(settings); !problem.empty()) {
      return {{"success", false}, {"error", problem}};
    }
    if (auto hotkey = settings.find("hotkey"); hotkey != settings.end() && hotkey->is_string()) {
      if (auto problem = refused_hotkey_setting(hotkey->get_ref<const std::string&>()))
        return {{"success", false}, {"error", "Hotkey: " + *problem + "."}};
    }
    ProviderKeys keys = app.provider_keys(*store);
    for (std::string_view key : saved_setting_keys()) {
      auto it = settings.find(key);
      if (it == settings.end()) continue;
      ProviderKind kind;
      if (!is_provider_key(key, kind)) {
        store->set(key, *it);
      } else if (std::string problem = keys.save(kind, *it); !problem.empty()) {
        keyring_problem = std::move(problem);
      }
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
        drop_stale_desktop_shortcut(app, next);
      }
    }
  }
  if (settings.is_object() && settings.contains("theme")) apply_stored_display_mode(app);
  // A failed write is reported: the values stay in memory and the autosave tries again, but they
  // would be lost at exit, and the user has to know that.
  const StoreSaveResult saved = store->save();
  if (!saved.ok) {
    app.log.write("save_settings: write FAILED: " + saved.error);
    return {{"success", false}, {"error", "The settings could not be written: " + saved.error}};
  }
  if (!keyring_problem.empty()) return {{"success", false}, {"error", keyring_problem}};
  return {{"success", true}};
}

}  // namespace

void apply_stored_display_mode(AppContext& app) {
  app.windows.set_color_scheme(stored_color_scheme(app.settings_store().get()));
}

void add_settings_commands(CommandTable& table, AppContext& app) {
  table.add({"get_settings", {}, [&app](const CommandArgs&) { return get_settings(app); }});
  table.add({"save_settings", {args::any("settings")}, [&app](const CommandArgs& a) {
               return save_settings(app, a.value("settings"));
             }});
}

}  // namespace wordloom
