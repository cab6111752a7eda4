#pragma once
// What the settings page shows about the hotkey: how it is set up and what the desktop said.

#include <chrono>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app_context.h"

namespace wordloom {

// Sent to the pages each time the hotkey's status changes; the payload is get_hotkey_status's answer.
inline constexpr std::string_view kHotkeyStatusEvent = "hotkey-status-changed";

// {mechanism, state, trigger, message, waylandSession, triggerCommand} for `status`.
nlohmann::json hotkey_status_answer(AppContext& app, const ShortcutStatus& status);

// `pause_hotkey` holds a pause of the hotkey (Shortcut::pause) while the settings page records a
// new one: from the call until the page cancels it, or its page goes away, and at most this long.
inline constexpr std::chrono::minutes kHotkeyPauseLimit{10};
inline constexpr std::chrono::milliseconds kHotkeyPausePoll{50};  // how often the call is checked

// From now on each change of the hotkey's status is written to the debug log and sent to the pages.
void follow_hotkey_status(AppContext& app);

}  // namespace wordloom
