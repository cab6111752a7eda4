#pragma once
// Opening an address in the user's browser, for every caller that opens one (open_url, the
// tray's update flow): only web and mail addresses reach the system opener; others are logged
// and dropped.

#include <string>
#include <string_view>

#include "app_context.h"

namespace wordloom {

void open_checked_url(AppContext& app, std::string_view routine, const std::string& url);

}  // namespace wordloom
