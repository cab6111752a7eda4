#pragma once
// What the desktop offers to show that Wordloom runs: whether a tray host is there to show the
// tray icon, and a notification through the freedesktop notification service.

#include <string>

namespace wordloom::gtk {

// True when a tray host listens: a StatusNotifierItem watcher on the session bus or an XEmbed
// system tray on the screen (AppIndicator uses either). Main thread.
bool tray_host_found();

// Shows one notification where a notification service runs; silently nothing elsewhere. Returns
// at once. Main thread.
void show_desktop_notification(const std::string& title, const std::string& body);

}  // namespace wordloom::gtk
