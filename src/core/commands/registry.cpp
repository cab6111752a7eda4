/*
 * Fills one command table by passing it, with the shared context, to each theme's function in
 * turn. No pace is passed here, so the functions that wait fall back on the real clock, their
 * declared default.
 */
#include "commands/registry.h"

namespace wordloom {

void register_commands(CommandTable& table, AppContext& app) {
  add_settings_commands(table, app);
  add_history_commands(table, app);
  add_favorite_commands(table, app);
  add_window_commands(table, app);
  add_login_start_commands(table, app);
  add_hotkey_status_commands(table, app);
  add_desktop_shortcut_commands(table, app);
  add_remote_paste_commands(table, app);
  add_log_commands(table, app);
  add_ai_commands(table, app);
  add_provider_commands(table, app);
  add_link_commands(table, app);
  add_search_commands(table, app);
  add_update_commands(table, app);
  add_transfer_commands(table, app);
  add_warning_commands(table, app);
  add_capture_commands(table, app);
  add_paste_commands(table, app);
}

}  // namespace wordloom
