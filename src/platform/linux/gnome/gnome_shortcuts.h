#pragma once
// Wordloom's custom keyboard shortcut in GNOME's settings, through GSettings: the list
// `custom-keybindings` of org.gnome.settings-daemon.plugins.media-keys names the entries' paths,
// and each entry (the relocatable ….custom-keybinding) holds a name, a command and a binding.
// Wordloom's entry has a path of its own; every other entry is left as it is.
//
// Offered in a GNOME session (XDG_CURRENT_DESKTOP) whose system has both schemas installed: the
// settings daemon that runs these shortcuts ships them, and GSettings aborts the program on a
// schema it does not know, so nothing here opens one without looking it up first. Offered in X11
// sessions too: the entry lives in the user's settings, shared by both kinds of session, so it can
// be seen and removed from either.

#include <mutex>
#include <optional>
#include <string>

#include "services/desktop_shortcuts.h"

typedef struct _GSettingsSchemaSource GSettingsSchemaSource;
typedef struct _GSettingsBackend GSettingsBackend;

namespace wordloom::gnome {

// Where Wordloom's entry lives.
inline constexpr char kWordloomEntryPath[] =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/wordloom/";

class GnomeShortcuts final : public DesktopShortcuts {
 public:
  // The user's shortcuts: the system's schemas and the desktop's settings store.
  explicit GnomeShortcuts(std::string current_desktop);
  // The shortcuts kept by `backend` (nullptr: the desktop's settings store) as `schemas` describes
  // them (nullptr: no schema installed). Both are referenced while this lives.
  GnomeShortcuts(std::string current_desktop, GSettingsSchemaSource* schemas, GSettingsBackend* backend);
  ~GnomeShortcuts() override;
  GnomeShortcuts(const GnomeShortcuts&) = delete;
  GnomeShortcuts& operator=(const GnomeShortcuts&) = delete;

  bool available() override;
  std::optional<std::string> binding_for(const Hotkey& hotkey) const override;
  std::optional<DesktopShortcut> find() override;
  bool add_or_update(const std::string& binding, const std::string& command,
                     const std::string& name) override;
  bool remove() override;

 private:
  bool schemas_installed() const;
  void sync() const;

  const bool gnome_session_;
  GSettingsSchemaSource* schemas_ = nullptr;
  GSettingsBackend* backend_ = nullptr;
  std::mutex mutex_;  // one change at a time: each reads the list and writes it back
};

}  // namespace wordloom::gnome
