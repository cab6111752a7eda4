#pragma once
// Wordloom's entry among the desktop's own keyboard shortcuts, kept in step with the hotkey.

#include <string>

#include "app_context.h"

namespace wordloom {

// After the hotkey setting changed to `hotkey` (empty: no hotkey): removes Wordloom's desktop
// shortcut when its binding is not that hotkey's, and logs it. Nothing where the desktop has none.
void drop_stale_desktop_shortcut(AppContext& app, const std::string& hotkey);

}  // namespace wordloom
