// export_settings and import_settings: the file dialogs, the file, the store and the hotkey.

#include "commands/desktop_shortcut.h"
#include "commands/display_mode.h"
#include "commands/registry.h"
#include "hotkey.h"
#include "settings_transfer.h"

namespace wordloom {

namespace {

const FileFilter kJsonFiles{"JSON Files", "json"};

json canceled() {
  return {{"success", false}, {"canceled", true}};
}
json failed(std::string error) {
  return {{"success", false}, {"error", std::move(error)}};
}
json succeeded(const std::filesystem::path& path) {
  return {{"success", true}, {"path", path.string()}};
}

// Why the document's hotkey cannot be taken (checked before anything is imported), or nothing.
std::optional<std::string> imported_hotkey_problem(const json& document) {
  if (!document.is_object()) return std::nullopt;
  auto hotkey = document.find("hotkey");
  if (hotkey == document.end() || !hotkey->is_string()) return std::nullopt;
  return refused_hotkey_setting(hotkey->get_ref<const std::string&>());
}

json export_settings(AppContext& app) {
  auto path = app.dialogs.save_file("Export Wordloom Settings", kSettingsFile, kJsonFiles);
  if (!path) return canceled();
  std::string error;
  auto store = app.settings_store(&error);
  if (!store) return failed(error);
  // Created or replaced with the user's default permissions: a file the user chose.
  FileResult written = app.files.write(*path, export_text(export_document(*store)));
  if (!written.ok) return failed(written.error);
  return succeeded(*path);
}

json import_settings(AppContext& app) {
  auto path = app.dialogs.open_file("Import Wordloom Settings", kJsonFiles);
  if (!path) return canceled();

  auto text = read_import_file(app.files, *path);
  if (!is_text(text)) return failed(std::get<1>(text));
  auto document = parse_import_text(std::get<0>(text));
  if (document.index() != 0) return failed(std::get<1>(document));
  if (auto problem = imported_hotkey_problem(std::get<0>(document)))
    return failed("The file's hotkey: " + *problem + ".");

  std::string error;
  auto store = app.settings_store(&error);
  if (!store) return failed(error);

  std::optional<std::string> hotkey;
  {
    auto lock = store->lock_for_update();
    hotkey = apply_import(*store, std::get<0>(document));
  }
  if (hotkey) {
    ShortcutResult registered = app.shortcut.replace(*hotkey);
    if (!registered.ok) app.log.write("import_settings: hotkey registration FAILED: " + registered.error);
    drop_stale_desktop_shortcut(app, *hotkey);
  }
  apply_stored_display_mode(app);  // the file may hold another display mode
  // A failed write keeps the values in memory and the autosave tries again, but they would be
  // lost at exit: the user has to know.
  const StoreSaveResult saved = store->save();
  if (!saved.ok) {
    app.log.write("import_settings: write FAILED: " + saved.error);
    return failed("The imported settings could not be written: " + saved.error);
  }
  return succeeded(*path);
}

}  // namespace

void add_transfer_commands(CommandTable& table, AppContext& app) {
  table.add({"export_settings", {}, [&app](const CommandArgs&) { return export_settings(app); }});
  table.add({"import_settings", {}, [&app](const CommandArgs&) { return import_settings(app); }});
}

}  // namespace wordloom
