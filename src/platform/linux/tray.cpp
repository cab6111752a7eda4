/*
 * Shows an application indicator whose menu clicks run the callbacks held in TrayActions. The
 * constructor builds the menu from one static table and tags each clickable item with its id; a
 * click hands that id to Tray::activate, which picks the callback. The handlers keep the raw Tray
 * pointer, so the object must stay at its address while the menu can emit.
 */
#include "tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <stdexcept>
#include <string_view>

#include "build_config.h"

namespace wordloom::gtk {

namespace {

struct MenuEntry {
  const char* id;  // nullptr: separator
  const char* caption;
};

constexpr MenuEntry kMenu[] = {
    {"process_text", "✨ Wordloom Selection"},  {nullptr, nullptr}, {"open_settings", "Open Settings"},
    {"check_updates", "Check for Updates..."}, {nullptr, nullptr}, {"quit", "Quit Wordloom"},
};

void on_item_activated(GtkMenuItem* item, gpointer data) {
  static_cast<Tray*>(data)->activate(
      static_cast<const char*>(g_object_get_data(G_OBJECT(item), "wordloom-id")));
}

}  // namespace

Tray::Tray(const std::string& icon_dir, const std::string& icon_name, TrayActions actions)
    : actions_(std::move(actions)) {
  indicator_ = app_indicator_new(build::kAppId, icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator_) throw std::runtime_error("the tray icon cannot be created");
  app_indicator_set_icon_theme_path(indicator_, icon_dir.c_str());
  app_indicator_set_icon_full(indicator_, icon_name.c_str(), build::kProductName);
  app_indicator_set_title(indicator_, kTrayTooltip);  // tray hosts show the title as the tooltip

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* settings_item = nullptr;
  for (const MenuEntry& entry : kMenu) {
    GtkWidget* item = entry.id ? gtk_menu_item_new_with_label(entry.caption) : gtk_separator_menu_item_new();
    if (entry.id) {
      // Stores the pointer without copying, which holds because the ids are string literals that
      // outlive the menu.
      g_object_set_data(G_OBJECT(item), "wordloom-id", const_cast<char*>(entry.id));
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activated), this);
      if (std::string_view(entry.id) == "open_settings") settings_item = item;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  // GTK 3 widgets start hidden, separators included.
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  // A middle click on the icon activates this item, which must be a visible part of the
  // indicator's menu.
  app_indicator_set_secondary_activate_target(indicator_, settings_item);
  // Indicators start passive, which hosts hide, so this comes once the menu is in place.
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

Tray::~Tray() {
  if (indicator_) g_object_unref(indicator_);
}

void Tray::activate(const char* item_id) {
  // Constructing a string_view from a null pointer is undefined.
  const std::string_view id = item_id ? item_id : "";
  const std::function<void()>* action = id == "process_text"    ? &actions_.process_text
                                        : id == "open_settings" ? &actions_.open_settings
                                        : id == "check_updates" ? &actions_.check_updates
                                        : id == "quit"          ? &actions_.quit
                                                                : nullptr;
  // An unknown id leaves the pointer null, and calling an unset std::function would throw; both
  // end here as no action.
  if (action && *action) (*action)();
}

}  // namespace wordloom::gtk
