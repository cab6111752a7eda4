#pragma once
// The last step of every paste command: the result is already on the clipboard. Hides the
// floating window, waits for the focus to return to the window the text came from, and types
// the paste chord into whichever window then has the focus. Where simulated keys cannot reach the
// source, the desktop types the chord once the user has allowed it. When the source has been
// closed, or nothing can type into it, the result stays on the clipboard. The clipboard keeps
// the pasted content, unless the caller asks for the user's previous clipboard back.

#include <chrono>
#include <optional>
#include <string>

#include "app_context.h"
#include "flows/pace.h"

namespace wordloom {

// How long the focus may take to come back to the source window after the floating window hides;
// where the platform cannot tell when it comes back, the wait is this long.
inline constexpr std::chrono::milliseconds kFocusReturnLimit{300};
// How long the target may take to read the paste before the previous clipboard comes back; where
// the platform cannot tell when it read, the wait is this long.
inline constexpr std::chrono::milliseconds kPasteReadLimit{2000};
// After the first read: the target may read another format of the same paste.
inline constexpr std::chrono::milliseconds kPasteReadGrace{100};

// The user's clipboard to put back once the target has read `pasted_text`.
struct ClipboardGiveBack {
  ClipboardSnapshot previous;
  std::string pasted_text;
};

// Never fails towards its caller: whatever goes wrong, it completes. True when the paste keys were
// typed; false when the result was left on the clipboard for the user to paste (the source window
// was closed, or simulated keys cannot reach it; then the floating window stays shown).
bool do_paste(AppContext& app, Pace& pace = Pace::real(),
              const std::optional<ClipboardGiveBack>& give_back = std::nullopt);

}  // namespace wordloom
