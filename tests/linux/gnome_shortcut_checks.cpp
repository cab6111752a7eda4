// GNOME's keyboard shortcuts: the accelerator notation, and Wordloom's custom shortcut written
// through GSettings into a private settings store (the memory backend) under the system's own
// schemas, so a key name or type that differs from what GNOME ships fails here.

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gnome/gnome_accelerator.h"
#include "gnome/gnome_shortcuts.h"

namespace wordloom::gnome {
namespace {

using ::testing::ElementsAre;

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kEntrySchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kCustomPaths[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

Hotkey hotkey(const char* text) {
  const HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(text));
  EXPECT_TRUE(parsed.hotkey) << text << ": " << parsed.error;
  return parsed.hotkey.value_or(Hotkey{});
}

TEST(GnomeAccelerator, NamesEachHotkeyAsGnomeWritesIt) {
  struct Case {
    const char* hotkey;
    const char* accelerator;
  };
  const Case cases[] = {
      {"CommandOrControl+Shift+Space", "<Control><Shift>space"},
      {"Ctrl+Alt+K", "<Control><Alt>k"},
      {"Super+Shift+A", "<Shift><Super>a"},
      {"Meta+Alt+Shift+Ctrl+F12", "<Control><Shift><Alt><Super>F12"},
      {"F1", "F1"},
      {"Ctrl+F24", "<Control>F24"},
      {"Ctrl+Shift+1", "<Control><Shift>1"},
      {"Ctrl+Enter", "<Control>Return"},
      {"Alt+Backspace", "<Alt>BackSpace"},
      {"Ctrl+PageUp", "<Control>Page_Up"},
      {"Ctrl+PageDown", "<Control>Page_Down"},
      {"Ctrl+ArrowUp", "<Control>Up"},
      {"PrintScreen", "Print"},
      {"Shift+ContextMenu", "<Shift>Menu"},
      {"Ctrl+Num7", "<Control>KP_7"},
      {"Ctrl+NumAdd", "<Control>KP_Add"},
      {"Ctrl+NumDecimal", "<Control>KP_Decimal"},
      {"MediaPlayPause", "XF86AudioPlay"},
      {"Ctrl+VolumeUp", "<Control>XF86AudioRaiseVolume"},
      {"Ctrl++", "<Control>plus"},
      {"Ctrl+Plus", "<Control>plus"},
      {"Ctrl+-", "<Control>minus"},
      {"Ctrl+/", "<Control>slash"},
      {"Ctrl+\\", "<Control>backslash"},
      {"Ctrl+`", "<Control>grave"},
      {"Ctrl+Shift+!", "<Control><Shift>exclam"},
  };
  for (const Case& c : cases) EXPECT_EQ(accelerator_for(hotkey(c.hotkey)), c.accelerator) << c.hotkey;
}

// Characters beyond ASCII have layout-dependent key names in GNOME's notation: none is guessed.
TEST(GnomeAccelerator, HasNoNameForCharactersBeyondAscii) {
  for (const char* text : {"Ctrl+É", "Ctrl+ß", "Ctrl+€", "Alt+ж"})
    EXPECT_EQ(accelerator_for(hotkey(text)), std::nullopt) << text;
}

// A key added to the hotkey grammar needs its GNOME name too; each name is already canonical.
TEST(GnomeAccelerator, NamesEveryKeyOfTheGrammar) {
  for (const std::string& key : hotkey_key_names()) {
    const auto accelerator = accelerator_for(Hotkey{kModCtrl | kModAlt, key});
    ASSERT_TRUE(accelerator) << key;
    EXPECT_EQ(canonical_accelerator(*accelerator), *accelerator) << key;
  }
}

TEST(GnomeAccelerator, CanonicalSpellingOfWhatGnomeMayHaveWritten) {
  struct Case {
    const char* written;
    const char* canonical;
  };
  const Case cases[] = {
      {"<Shift><Control>space", "<Control><Shift>space"},
      {"<Primary><Shift>Space", "<Control><Shift>space"},
      {"<Ctrl><Alt>A", "<Control><Alt>a"},
      {"<ctl><shft>a", "<Control><Shift>a"},
      {"<Mod1>kp_7", "<Alt>KP_7"},
      {"<Super>return", "<Super>Return"},
      {"<Control>Prior", "<Control>Page_Up"},
      {"<Control>f5", "<Control>F5"},
      {"<Control>xf86audioplay", "<Control>XF86AudioPlay"},
      {"<Control><Control>k", "<Control>k"},
      {"<Control>-", "<Control>minus"},
      // Not a shortcut Wordloom writes: kept as written, so it matches no hotkey.
      {"", ""},
      {"<Control>", "<Control>"},
      {"<Release><Control>a", "<Release><Control>a"},
      {"<Hyper>a", "<Hyper>a"},
      {"<Control", "<Control"},
      {"<Control>Eacute", "<Control>Eacute"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_accelerator(c.written), c.canonical) << c.written;
}

TEST(GnomeDesktop, RecognisesGnomeSessionsByTheirDesktopNames) {
  struct Case {
    const char* current_desktop;
    bool gnome;
  };
  const Case cases[] = {
      {"GNOME", true},
      {"ubuntu:GNOME", true},
      {"GNOME-Classic:GNOME", true},
      {"Budgie:GNOME", true},
      {"gnome", true},
      {"KDE", false},
      {"", false},
      {"X-Cinnamon", false},
      {"GNOME-Flashback", false},
      {"XFCE:", false},
      {":GNOME", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_gnome_desktop(c.current_desktop), c.gnome) << c.current_desktop;
}

// ---- Wordloom's entry in a private settings store ----

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GPtr = std::unique_ptr<T, ObjectUnref>;

struct SourceUnref {
  void operator()(GSettingsSchemaSource* source) const { g_settings_schema_source_unref(source); }
};
using SourcePtr = std::unique_ptr<GSettingsSchemaSource, SourceUnref>;

class GnomeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A GLib warning or critical is a misuse that the desktop's settings store would report, or
    // abort the program on: fail at once.
    g_log_set_always_fatal(
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    GSettingsSchemaSource* system = g_settings_schema_source_get_default();
    GSettingsSchema* schema = system ? g_settings_schema_source_lookup(system, kEntrySchema, TRUE) : nullptr;
    ASSERT_TRUE(schema) << "GNOME's shortcut schemas are missing: install gnome-settings-daemon-common";
    g_settings_schema_unref(schema);
  }

  GSettingsSchemaSource* system_schemas() { return g_settings_schema_source_get_default(); }

  // A GSettings object of the private store, as GNOME's own settings would open it.
  GPtr<GSettings> open(const char* schema_id, const char* path = nullptr) {
    GSettingsSchema* schema = g_settings_schema_source_lookup(system_schemas(), schema_id, TRUE);
    GPtr<GSettings> settings(g_settings_new_full(schema, backend.get(), path));
    g_settings_schema_unref(schema);
    return settings;
  }

  std::vector<std::string> paths() {
    auto list = open(kListSchema);
    gchar** values = g_settings_get_strv(list.get(), "custom-keybindings");
    std::vector<std::string> result;
    for (gchar** value = values; *value; ++value) result.emplace_back(*value);
    g_strfreev(values);
    return result;
  }

  void set_paths(const std::vector<std::string>& list) {
    std::vector<const gchar*> values;
    for (const auto& path : list) values.push_back(path.c_str());
    values.push_back(nullptr);
    ASSERT_TRUE(g_settings_set_strv(open(kListSchema).get(), "custom-keybindings", values.data()));
  }

  // An entry the user made in GNOME's keyboard settings.
  std::string add_user_entry(const std::string& id, const char* binding, const char* command) {
    const std::string path = std::string(kCustomPaths) + id + "/";
    auto entry = open(kEntrySchema, path.c_str());
    g_settings_set_string(entry.get(), "name", id.c_str());
    g_settings_set_string(entry.get(), "binding", binding);
    g_settings_set_string(entry.get(), "command", command);
    return path;
  }

  std::string entry_value(const std::string& path, const char* key) {
    auto entry = open(kEntrySchema, path.c_str());
    gchar* value = g_settings_get_string(entry.get(), key);
    std::string text = value;
    g_free(value);
    return text;
  }

  // Whether anything of the entry at `path` is stored (rather than the schema's defaults).
  bool entry_stored(const std::string& path) {
    auto entry = open(kEntrySchema, path.c_str());
    for (const char* key : {"name", "command", "binding"}) {
      if (GVariant* value = g_settings_get_user_value(entry.get(), key)) {
        g_variant_unref(value);
        return true;
      }
    }
    return false;
  }

  GPtr<GSettingsBackend> backend{g_memory_settings_backend_new()};
  GnomeShortcuts shortcuts{"ubuntu:GNOME", system_schemas(), backend.get()};
};

TEST_F(GnomeStore, AddsUpdatesFindsAndRemovesItsEntryBesideTheUsersOwn) {
  const std::string terminal = add_user_entry("custom0", "<Control><Alt>t", "x-terminal-emulator");
  const std::string notes = add_user_entry("custom1", "<Super>n", "notes");
  set_paths({terminal, notes});
  ASSERT_TRUE(shortcuts.available());
  EXPECT_EQ(shortcuts.find(), std::nullopt);

  ASSERT_TRUE(shortcuts.add_or_update("<Control><Shift>space", "wordloom trigger", "Wordloom"));
  EXPECT_THAT(paths(), ElementsAre(terminal, notes, kWordloomEntryPath));
  EXPECT_EQ(entry_value(kWordloomEntryPath, "name"), "Wordloom");
  EXPECT_EQ(entry_value(kWordloomEntryPath, "command"), "wordloom trigger");
  EXPECT_EQ(entry_value(kWordloomEntryPath, "binding"), "<Control><Shift>space");
  auto found = shortcuts.find();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->binding, "<Control><Shift>space");
  EXPECT_EQ(found->command, "wordloom trigger");

  // An update changes the entry, not the list.
  ASSERT_TRUE(shortcuts.add_or_update("<Alt>F2", "'/opt/my apps/wordloom' trigger", "Wordloom"));
  EXPECT_THAT(paths(), ElementsAre(terminal, notes, kWordloomEntryPath));
  found = shortcuts.find();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->binding, "<Alt>F2");
  EXPECT_EQ(found->command, "'/opt/my apps/wordloom' trigger");

  ASSERT_TRUE(shortcuts.remove());
  EXPECT_THAT(paths(), ElementsAre(terminal, notes));
  EXPECT_FALSE(entry_stored(kWordloomEntryPath)) << "no trace of the entry is left";
  EXPECT_EQ(shortcuts.find(), std::nullopt);
  for (const auto& [path, binding, command] :
       {std::tuple{terminal, "<Control><Alt>t", "x-terminal-emulator"}, {notes, "<Super>n", "notes"}}) {
    EXPECT_EQ(entry_value(path, "binding"), binding);
    EXPECT_EQ(entry_value(path, "command"), command);
  }

  // Nothing left to remove is no failure.
  EXPECT_TRUE(shortcuts.remove());
  EXPECT_THAT(paths(), ElementsAre(terminal, notes));
}

// A list edited by hand may name Wordloom's entry twice: one write leaves it named once, where it
// first was, and a removal takes every mention.
TEST_F(GnomeStore, NamesItsEntryOnceInTheList) {
  const std::string other = add_user_entry("custom0", "<Super>t", "terminal");
  set_paths({kWordloomEntryPath, other, kWordloomEntryPath});
  ASSERT_TRUE(shortcuts.add_or_update("<Control><Shift>space", "wordloom trigger", "Wordloom"));
  EXPECT_THAT(paths(), ElementsAre(kWordloomEntryPath, other));

  set_paths({kWordloomEntryPath, other, kWordloomEntryPath});
  ASSERT_TRUE(shortcuts.remove());
  EXPECT_THAT(paths(), ElementsAre(other));
}

// GNOME's keyboard settings rewrite a binding in their own spelling when the user edits it there;
// the entry counts only while the list names it.
TEST_F(GnomeStore, FindsTheBindingInOneSpellingAndOnlyWhileListed) {
  add_user_entry("wordloom", "<Shift><Primary>Space", "wordloom trigger");
  EXPECT_EQ(shortcuts.find(), std::nullopt) << "an entry the list does not name is not in use";
  set_paths({kWordloomEntryPath});
  auto found = shortcuts.find();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->binding, "<Control><Shift>space");
}

// Where GNOME's shortcuts are not at hand, nothing is offered, read or written, and nothing aborts
// (GSettings ends the program when asked for a schema it does not have).
TEST_F(GnomeStore, OffersNothingWithoutAGnomeSessionOrItsSchemas) {
  GError* error = nullptr;
  SourcePtr partial(
      g_settings_schema_source_new_from_directory(WORDLOOM_PARTIAL_SCHEMAS_DIR, nullptr, TRUE, &error));
  ASSERT_TRUE(partial) << (error ? error->message : "");
  struct Case {
    const char* what;
    const char* current_desktop;
    GSettingsSchemaSource* schemas;
  };
  const Case cases[] = {
      {"another desktop", "KDE", system_schemas()},
      {"no desktop named", "", system_schemas()},
      {"only the list's schema", "GNOME", partial.get()},
      {"no schemas at all", "GNOME", nullptr},
  };
  set_paths({kWordloomEntryPath});
  add_user_entry("wordloom", "<Control>k", "wordloom trigger");
  for (const Case& c : cases) {
    GnomeShortcuts missing(c.current_desktop, c.schemas, backend.get());
    EXPECT_FALSE(missing.available()) << c.what;
    EXPECT_EQ(missing.find(), std::nullopt) << c.what;
    EXPECT_FALSE(missing.add_or_update("<Control>j", "wordloom trigger", "Wordloom")) << c.what;
    EXPECT_FALSE(missing.remove()) << c.what;
    EXPECT_THAT(paths(), ElementsAre(kWordloomEntryPath)) << c.what;
    EXPECT_EQ(entry_value(kWordloomEntryPath, "binding"), "<Control>k") << c.what;
  }
}

}  // namespace
}  // namespace wordloom::gnome
