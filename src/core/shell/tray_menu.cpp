/*
 * Holds one fixed menu table that both lists the items in order and maps a chosen item's id back
 * to its action.
 */
#include "shell/tray_menu.h"

#include <array>

namespace wordloom::shell {

namespace {

// Rows with an empty id are separators; their action is a filler that tray_action does not return.
constexpr std::array<TrayItem, 6> kMenu{{
    {"process_text", "✨ Wordloom Selection", TrayAction::ProcessSelection},
    {"", "", TrayAction::ProcessSelection},
    {"open_settings", "Open Settings", TrayAction::OpenSettings},
    {kCheckUpdatesItemId, "Check for Updates...", TrayAction::CheckForUpdates},
    {"", "", TrayAction::ProcessSelection},
    {"quit", "Quit Wordloom", TrayAction::Quit},
}};

}  // namespace

std::span<const TrayItem> tray_menu() {
  return kMenu;
}

std::optional<TrayAction> tray_action(std::string_view id) {
  for (const TrayItem& item : kMenu)
    if (!item.is_separator() && item.id == id) return item.action;
  return std::nullopt;
}

}  // namespace wordloom::shell
