// `wordloom trigger` on Linux and other Unix desktops: the running copy is a GApplication that
// owns the application id on the session bus and exports its actions there; "trigger" is one of
// them. Asking over D-Bus needs no toolkit, so the command line stays free of the desktop's
// libraries.

#include <gio/gio.h>

#include <string>

#include "app/desktop.h"
#include "build_config.h"

namespace wordloom {

namespace {

// GApplication's object path: the id with its dots as slashes.
std::string object_path_of(std::string id) {
  for (char& c : id) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return "/" + id;
}

constexpr int kCallLimitMs = 5000;

}  // namespace

int trigger_running_copy(std::ostream& error) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) {
    error << "wordloom: Wordloom is not running here: there is no session bus ("
          << (failure ? failure->message : "unknown error") << ")\n";
    g_clear_error(&failure);
    return 1;
  }
  GVariantBuilder parameters, platform_data;
  g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  const std::string path = object_path_of(build::kAppId);
  GVariant* answer =
      g_dbus_connection_call_sync(bus, build::kAppId, path.c_str(), "org.gtk.Actions", "Activate",
                                  g_variant_new("(sava{sv})", "trigger", &parameters, &platform_data),
                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallLimitMs, nullptr, &failure);
  g_object_unref(bus);
  if (answer) {
    g_variant_unref(answer);
    return 0;
  }
  const bool nobody = g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                      g_error_matches(failure, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  if (nobody)
    error << "wordloom: Wordloom is not running; start it first (wordloom)\n";
  else
    error << "wordloom: the running Wordloom did not take the request: " << failure->message << "\n";
  g_clear_error(&failure);
  return 1;
}

}  // namespace wordloom
