/*
 * Looks up who owns a well-known name: an X selection for an XEmbed tray, a session bus name for a
 * tray watcher or notification service. The bus reference from session_bus belongs to the caller,
 * so both public functions release it once they have one.
 */
#include "desktop_notice.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <string>

#include "build_config.h"

namespace wordloom::gtk {

namespace {

constexpr const char* kNotificationsName = "org.freedesktop.Notifications";

// The session bus, or nothing (no bus: no tray watcher and no notification service either).
GDBusConnection* session_bus() {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

bool has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  // An error or a wait of more than one second counts as no owner.
  if (!reply) return false;
  // GLib writes a whole gboolean, which is an int, through the pointer; a C++ bool would be too
  // small.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

bool xembed_tray_found() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = gdk_x11_display_get_xdisplay(display);
  // The screen number ends the name: screen 0 gives _NET_SYSTEM_TRAY_S0.
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

}  // namespace

bool tray_host_found() {
  if (xembed_tray_found()) return true;
  GDBusConnection* bus = session_bus();
  if (!bus) return false;
  const bool watcher = has_owner(bus, "org.kde.StatusNotifierWatcher");
  g_object_unref(bus);
  return watcher;
}

void show_desktop_notification(const std::string& title, const std::string& body) {
  GDBusConnection* bus = session_bus();
  if (!bus) return;
  // Without a service, calling would start nothing useful and only wait for an error.
  if (has_owner(bus, kNotificationsName)) {
    // The 0 asks for a new notification instead of replacing one, the null pointers make empty
    // action and hint arrays, and -1 leaves the display time to the service.
    g_dbus_connection_call(bus, kNotificationsName, "/org/freedesktop/Notifications", kNotificationsName,
                           "Notify",
                           g_variant_new("(susssasa{sv}i)", build::kProductName, 0u, build::kAppId,
                                         title.c_str(), body.c_str(), nullptr, nullptr, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
  }
  g_object_unref(bus);
}

}  // namespace wordloom::gtk
