#pragma once
// Reads the selection of another application through the clipboard: a unique marker (the
// sentinel) goes on the clipboard, the application is made to copy with a simulated Ctrl+C,
// the first other text that appears is the selection, and the previous clipboard comes back.
// Where the platform confirms the sentinel and reports clipboard changes, the flow waits for the
// change itself; elsewhere it lets the sentinel settle and polls.

#include <chrono>
#include <string>
#include <string_view>

#include "app_context.h"
#include "flows/keystrokes.h"
#include "flows/pace.h"

namespace wordloom {

// Handed to the floating window when the copy keystrokes could not be sent.
inline constexpr std::string_view kInteractionFailed = "__windows_interaction_failed__";
inline constexpr std::string_view kSentinelPrefix = "__wdlm_";

// Only where the clipboard cannot be watched:
inline constexpr std::chrono::milliseconds kSentinelSettle{50};  // waited twice
inline constexpr std::chrono::milliseconds kCopyPollInterval{10};
// How long the application may take to copy after the keys.
inline constexpr std::chrono::milliseconds kCopyWaitWindow{800};
inline constexpr std::size_t kTimeoutPreviewBytes = 40;

// "__wdlm_" and the 32 hexadecimal digits of a random version-4 UUID.
std::string make_sentinel();

// The trimmed selection, "" when nothing was copied in time, or kInteractionFailed.
std::string capture_selected_text(AppContext& app, KeyTarget target, Pace& pace = Pace::real());

// Where no copy can be asked for: the trimmed text the user selected last, as the desktop shares it
// apart from the clipboard (which stays untouched); "" when nothing is selected or it cannot be read.
std::string read_selected_text(AppContext& app);

}  // namespace wordloom
