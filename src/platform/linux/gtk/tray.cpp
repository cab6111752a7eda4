/*
 * Builds an AppIndicator whose GTK menu is generated from the shared menu model. Each item that
 * can be chosen carries its model id; activating it sends that id to the Tray, which translates it
 * to an action and calls the handler. The update check's item is remembered so that its caption
 * and sensitivity can change while a check runs.
 */
#include "tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <stdexcept>
#include <string_view>

#include "build_config.h"

namespace wordloom::gtk {

namespace {

void on_item_activated(GtkMenuItem* item, gpointer data) {
  static_cast<Tray*>(data)->activate(
      static_cast<const char*>(g_object_get_data(G_OBJECT(item), "wordloom-id")));
}

}  // namespace

Tray::Tray(const std::string& icon_dir, const std::string& icon_name, TrayHandler handler)
    : handler_(std::move(handler)) {
  indicator_ = app_indicator_new(build::kAppId, icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  // A throwing constructor runs no destructor, but at this point there is nothing to release.
  if (!indicator_) throw std::runtime_error("the tray icon cannot be created");
  app_indicator_set_icon_theme_path(indicator_, icon_dir.c_str());
  app_indicator_set_icon_full(indicator_, icon_name.c_str(), build::kProductName);
  app_indicator_set_title(indicator_, shell::kTrayTooltip);  // tray hosts show the title as the tooltip

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* settings_item = nullptr;
  // The temporary caption string below may go at once, since GTK copies the label. Appending an
  // item hands its ownership to the menu.
  for (const shell::TrayItem& entry : shell::tray_menu()) {
    GtkWidget* item = entry.is_separator() ? gtk_separator_menu_item_new()
                                           : gtk_menu_item_new_with_label(std::string(entry.caption).c_str());
    if (!entry.is_separator()) {
      // The ids are string literals of the menu model: they outlive the menu.
      g_object_set_data(G_OBJECT(item), "wordloom-id", const_cast<char*>(entry.id.data()));
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activated), this);
      // The entry with the secondary action becomes the middle-click target; without such an entry
      // the target stays null.
      if (entry.action == shell::kTraySecondaryAction) settings_item = item;
      if (entry.id == shell::kCheckUpdatesItemId) {
        // A borrowed pointer: the menu owns the item, and the indicator keeps the menu alive.
        check_item_ = item;
        check_caption_ = entry.caption;
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  // GTK 3 widgets start hidden, and the secondary target must be a visible, sensitive item of the
  // menu to react.
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  app_indicator_set_secondary_activate_target(indicator_, settings_item);
  // An indicator starts passive, which hides it, so it is activated last, with icon and menu
  // complete.
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

Tray::~Tray() {
  if (indicator_) g_object_unref(indicator_);
}

void Tray::show_update_check(bool checking) {
  // The menu model may have no update item; then there is nothing to change.
  if (!check_item_) return;
  const std::string caption = checking ? std::string(shell::kCheckingForUpdatesCaption) : check_caption_;
  gtk_menu_item_set_label(GTK_MENU_ITEM(check_item_), caption.c_str());
  gtk_widget_set_sensitive(check_item_, !checking);
}

void Tray::activate(const char* item_id) {
  // A null id is replaced before the lookup. An id without an action, or an empty handler, makes
  // the activation do nothing.
  if (auto action = shell::tray_action(item_id ? item_id : ""); action && handler_) handler_(*action);
}

}  // namespace wordloom::gtk
