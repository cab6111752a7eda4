#pragma once
// Fills the command table with every command Wordloom answers.

#include "app_context.h"
#include "command_table.h"
#include "flows/pace.h"

namespace wordloom {

void register_commands(CommandTable& table, AppContext& app);

// One function per theme; each adds its rows.
void add_settings_commands(CommandTable& table, AppContext& app);
void add_history_commands(CommandTable& table, AppContext& app);
void add_favorite_commands(CommandTable& table, AppContext& app);
void add_log_commands(CommandTable& table, AppContext& app);
void add_ai_commands(CommandTable& table, AppContext& app);
void add_provider_commands(CommandTable& table, AppContext& app);
void add_link_commands(CommandTable& table, AppContext& app);
void add_search_commands(CommandTable& table, AppContext& app);
void add_update_commands(CommandTable& table, AppContext& app);
void add_transfer_commands(CommandTable& table, AppContext& app);
void add_warning_commands(CommandTable& table, AppContext& app);
// Selection capture and paste-back; `pace` times their waits (tests pass a virtual clock).
void add_capture_commands(CommandTable& table, AppContext& app, Pace& pace = Pace::real());
void add_paste_commands(CommandTable& table, AppContext& app, Pace& pace = Pace::real());
void add_window_commands(CommandTable& table, AppContext& app);
void add_login_start_commands(CommandTable& table, AppContext& app);
// The hotkey's status, and its pause while a new one is recorded (`pace` times the pause).
void add_hotkey_status_commands(CommandTable& table, AppContext& app, Pace& pace = Pace::real());
void add_desktop_shortcut_commands(CommandTable& table, AppContext& app);
void add_remote_paste_commands(CommandTable& table, AppContext& app);

}  // namespace wordloom
