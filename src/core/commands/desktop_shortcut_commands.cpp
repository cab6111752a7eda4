// The desktop's own keyboard shortcut for Wordloom: read, registered and removed at once from the
// settings window (it is no setting saved with the others), and dropped when the hotkey changes
// away from it.

#include "commands/desktop_shortcut.h"
#include "commands/registry.h"
#include "hotkey.h"

namespace wordloom {

namespace {

constexpr const char* kShortcutName = "Wordloom";

// The desktop's binding for a hotkey text, or nothing (with `problem` filled) when there is none.
std::optional<std::string> binding_for_text(const DesktopShortcuts& shortcuts, const std::string& text,
                                            std::string* problem = nullptr) {
  const HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(text));
  if (!parsed.hotkey) {
    if (problem) *problem = "\"" + text + "\" is not a hotkey: " + parsed.error;
    return std::nullopt;
  }
  auto binding = shortcuts.binding_for(*parsed.hotkey);
  if (!binding && problem)
    *problem = "The desktop's keyboard shortcuts cannot use " + hotkey_text(*parsed.hotkey) + ".";
  return binding;
}

// {"available", "registered", "binding", "command"}: what the desktop holds now. `command` is the
// entry's, or the one a new entry would run. With a hotkey, "current" says whether the entry binds
// that hotkey to this copy's command; with "error" when a change failed.
json shortcut_state(AppContext& app, const std::optional<std::string>& hotkey = std::nullopt,
                    const std::string& error = "") {
  DesktopShortcuts& shortcuts = app.platform.desktop_shortcuts();
  const std::string trigger = app.platform.trigger_command();
  const bool available = !trigger.empty() && shortcuts.available();
  const std::optional<DesktopShortcut> entry = available ? shortcuts.find() : std::nullopt;
  json state = {{"available", available},
                {"registered", entry.has_value()},
                {"binding", entry ? entry->binding : ""},
                {"command", entry ? entry->command : trigger}};
  if (hotkey) {
    state["current"] =
        entry && entry->command == trigger && binding_for_text(shortcuts, *hotkey) == entry->binding;
  }
  if (!error.empty()) state["error"] = error;
  return state;
}

json register_shortcut(AppContext& app, const std::string& hotkey) {
  DesktopShortcuts& shortcuts = app.platform.desktop_shortcuts();
  const std::string command = app.platform.trigger_command();
  if (command.empty() || !shortcuts.available())
    return shortcut_state(app, hotkey, "This desktop offers no keyboard shortcuts Wordloom can set.");
  std::string problem;
  const std::optional<std::string> binding = binding_for_text(shortcuts, hotkey, &problem);
  if (!binding) return shortcut_state(app, hotkey, problem);
  if (!shortcuts.add_or_update(*binding, command, kShortcutName)) {
    app.log.write("desktop shortcut: registering " + *binding + " FAILED");
    return shortcut_state(app, hotkey, "The desktop did not accept the keyboard shortcut.");
  }
  app.log.write("desktop shortcut: registered " + *binding + " running '" + command + "'");
  return shortcut_state(app, hotkey);
}

json remove_shortcut(AppContext& app) {
  DesktopShortcuts& shortcuts = app.platform.desktop_shortcuts();
  if (!shortcuts.available()) return shortcut_state(app);
  const std::optional<DesktopShortcut> entry = shortcuts.find();
  if (!entry) return shortcut_state(app);
  if (!shortcuts.remove()) {
    app.log.write("desktop shortcut: removing " + entry->binding + " FAILED");
    return shortcut_state(app, std::nullopt,
                          "The desktop did not let Wordloom remove its keyboard shortcut.");
  }
  app.log.write("desktop shortcut: removed " + entry->binding);
  return shortcut_state(app);
}

}  // namespace

void drop_stale_desktop_shortcut(AppContext& app, const std::string& hotkey) {
  DesktopShortcuts& shortcuts = app.platform.desktop_shortcuts();
  if (!shortcuts.available()) return;
  const std::optional<DesktopShortcut> entry = shortcuts.find();
  if (!entry) return;
  if (!hotkey.empty() && binding_for_text(shortcuts, hotkey) == entry->binding) return;
  app.log.write("desktop shortcut: " + entry->binding +
                (hotkey.empty() ? " outlived the hotkey, which was cleared"
                                : " no longer matches the hotkey " + hotkey));
  if (shortcuts.remove())
    app.log.write("desktop shortcut: removed " + entry->binding);
  else
    app.log.write("desktop shortcut: removing " + entry->binding + " FAILED");
}

void add_desktop_shortcut_commands(CommandTable& table, AppContext& app) {
  table.add({"get_desktop_shortcut", {args::string_or_null("hotkey")}, [&app](const CommandArgs& a) -> json {
               return shortcut_state(app, a.optional_string("hotkey"));
             }});
  table.add({"register_desktop_shortcut", {args::string("hotkey")}, [&app](const CommandArgs& a) -> json {
               return register_shortcut(app, a.string("hotkey"));
             }});
  table.add(
      {"remove_desktop_shortcut", {}, [&app](const CommandArgs&) -> json { return remove_shortcut(app); }});
}

}  // namespace wordloom
