#pragma once
// The tray icon's tooltip and menu, for every platform: items in order, their captions and what
// each does. A platform's tray builds its menu from this and reports which item was chosen.

#include <optional>
#include <span>
#include <string_view>

namespace wordloom::shell {

enum class TrayAction { ProcessSelection, OpenSettings, CheckForUpdates, Quit };

struct TrayItem {
  std::string_view id;  // stable name of the item; empty for a separator
  std::string_view caption;
  TrayAction action = TrayAction::ProcessSelection;
  bool is_separator() const { return id.empty(); }
};

inline constexpr const char* kTrayTooltip = "Wordloom - AI Text Enhancement";

// While a check runs, its item says so and cannot be chosen again.
inline constexpr std::string_view kCheckUpdatesItemId = "check_updates";
inline constexpr std::string_view kCheckingForUpdatesCaption = "Checking for updates…";

// The menu, top to bottom.
std::span<const TrayItem> tray_menu();

// The item a middle click (or the platform's secondary activation) stands for.
inline constexpr TrayAction kTraySecondaryAction = TrayAction::OpenSettings;

// The action of the item with `id`, or nothing for an unknown id.
std::optional<TrayAction> tray_action(std::string_view id);

}  // namespace wordloom::shell
