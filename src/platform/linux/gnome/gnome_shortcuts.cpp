#include "gnome_shortcuts.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gnome_accelerator.h"

namespace wordloom::gnome {

namespace {

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kListKey[] = "custom-keybindings";
constexpr char kEntrySchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kEntryKeys[] = {"name", "command", "binding"};

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, ObjectUnref>;

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// GSettings objects deliver change notices in the thread-default main context of the thread that
// made them. Each operation runs in a context of its own that nobody iterates, so no notice of an
// object made on a worker thread ever reaches the toolkit's loop after the object is gone.
class PrivateMainContext {
 public:
  PrivateMainContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateMainContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateMainContext(const PrivateMainContext&) = delete;
  PrivateMainContext& operator=(const PrivateMainContext&) = delete;

 private:
  GMainContext* context_;
};

SchemaPtr lookup(GSettingsSchemaSource* schemas, const char* id) {
  return SchemaPtr(schemas ? g_settings_schema_source_lookup(schemas, id, TRUE) : nullptr);
}

// Whether `schema` has `key` of the GVariant type `type`: reading a key of another type aborts too.
bool has_key(GSettingsSchema* schema, const char* key, const char* type) {
  if (!schema || !g_settings_schema_has_key(schema, key)) return false;
  GSettingsSchemaKey* schema_key = g_settings_schema_get_key(schema, key);
  const bool fits =
      g_variant_type_equal(g_settings_schema_key_get_value_type(schema_key), G_VARIANT_TYPE(type));
  g_settings_schema_key_unref(schema_key);
  return fits;
}

std::vector<std::string> read_strings(GSettings* settings, const char* key) {
  gchar** values = g_settings_get_strv(settings, key);
  std::vector<std::string> list;
  for (gchar** value = values; value && *value; ++value) list.emplace_back(*value);
  g_strfreev(values);
  return list;
}

bool write_strings(GSettings* settings, const char* key, const std::vector<std::string>& list) {
  std::vector<const gchar*> values;
  for (const std::string& value : list) values.push_back(value.c_str());
  values.push_back(nullptr);
  return g_settings_set_strv(settings, key, values.data());
}

std::string read_string(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The settings objects of the list and of Wordloom's entry, in a main context of their own; made
// only once `available()` found both schemas.
struct OpenSettings {
  OpenSettings(GSettingsSchemaSource* schemas, GSettingsBackend* backend)
      : list(g_settings_new_full(lookup(schemas, kListSchema).get(), backend, nullptr)),
        entry(g_settings_new_full(lookup(schemas, kEntrySchema).get(), backend, kWordloomEntryPath)) {}
  PrivateMainContext context;  // first: pushed before the objects are made, popped after they go
  SettingsPtr list;
  SettingsPtr entry;
};

}  // namespace

GnomeShortcuts::GnomeShortcuts(std::string current_desktop)
    : GnomeShortcuts(std::move(current_desktop), g_settings_schema_source_get_default(), nullptr) {}

GnomeShortcuts::GnomeShortcuts(std::string current_desktop, GSettingsSchemaSource* schemas,
                               GSettingsBackend* backend)
    : gnome_session_(is_gnome_desktop(current_desktop)),
      schemas_(schemas ? g_settings_schema_source_ref(schemas) : nullptr),
      backend_(backend ? static_cast<GSettingsBackend*>(g_object_ref(backend)) : nullptr) {}

GnomeShortcuts::~GnomeShortcuts() {
  if (schemas_) g_settings_schema_source_unref(schemas_);
  if (backend_) g_object_unref(backend_);
}

bool GnomeShortcuts::schemas_installed() const {
  const SchemaPtr list = lookup(schemas_, kListSchema);
  const SchemaPtr entry = lookup(schemas_, kEntrySchema);
  if (!has_key(list.get(), kListKey, "as")) return false;
  for (const char* key : kEntryKeys)
    if (!has_key(entry.get(), key, "s")) return false;
  return true;
}

// The desktop's store (dconf) writes in the background: wait for it, so that a command line that
// exits at once has made its change. Other stores (the tests') write at once.
void GnomeShortcuts::sync() const {
  if (!backend_) g_settings_sync();
}

bool GnomeShortcuts::available() {
  return gnome_session_ && schemas_installed();
}

std::optional<std::string> GnomeShortcuts::binding_for(const Hotkey& hotkey) const {
  return accelerator_for(hotkey);
}

std::optional<DesktopShortcut> GnomeShortcuts::find() {
  std::lock_guard lock(mutex_);
  if (!available()) return std::nullopt;
  const OpenSettings settings(schemas_, backend_);
  if (!contains(read_strings(settings.list.get(), kListKey), kWordloomEntryPath)) return std::nullopt;
  return DesktopShortcut{canonical_accelerator(read_string(settings.entry.get(), "binding")),
                         read_string(settings.entry.get(), "command")};
}

bool GnomeShortcuts::add_or_update(const std::string& binding, const std::string& command,
                                   const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!available()) return false;
  const OpenSettings settings(schemas_, backend_);
  // The entry first: the settings daemon picks it up whole once the list names it.
  bool written = g_settings_set_string(settings.entry.get(), "name", name.c_str()) &&
                 g_settings_set_string(settings.entry.get(), "command", command.c_str()) &&
                 g_settings_set_string(settings.entry.get(), "binding", binding.c_str());
  if (written) {
    const std::vector<std::string> paths = read_strings(settings.list.get(), kListKey);
    // Named once, where it first was (a list edited by hand may name it twice).
    std::vector<std::string> kept;
    for (const std::string& path : paths)
      if (path != kWordloomEntryPath || !contains(kept, path)) kept.push_back(path);
    if (!contains(kept, kWordloomEntryPath)) kept.push_back(kWordloomEntryPath);
    if (kept != paths) written = write_strings(settings.list.get(), kListKey, kept);
  }
  sync();
  return written;
}

bool GnomeShortcuts::remove() {
  std::lock_guard lock(mutex_);
  if (!available()) return false;
  const OpenSettings settings(schemas_, backend_);
  std::vector<std::string> paths = read_strings(settings.list.get(), kListKey);
  const auto removed = std::erase(paths, std::string(kWordloomEntryPath));
  // Out of the list first, so the daemon never runs a half-cleared entry; then no trace is left.
  if (removed > 0 && !write_strings(settings.list.get(), kListKey, paths)) return false;
  for (const char* key : kEntryKeys) g_settings_reset(settings.entry.get(), key);
  sync();
  return true;
}

}  // namespace wordloom::gnome
