#pragma once
// Opening an address in the user's browser, for every caller that opens one (open_url, the
// tray's update flow): only web and mail addresses reach the system opener; others are refused.
// Every failure is logged.

#include <optional>
#include <string>
#include <string_view>

#include "app_context.h"

namespace wordloom {

// The text a failed open shows the user: "No browser could be opened: " and the reason.
inline constexpr const char* kNoBrowserOpened = "No browser could be opened: ";

// Nothing when a browser was started for `url`; otherwise the text for the user, already logged
// under `routine`.
std::optional<std::string> open_checked_url(AppContext& app, std::string_view routine, const std::string& url);

}  // namespace wordloom
