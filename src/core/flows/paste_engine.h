#pragma once
// The last step of every paste command: the result is already on the clipboard. Hides the
// floating window, waits for the focus to return to the window the text came from, and types
// the paste chord into whichever window then has the focus. The clipboard keeps the pasted content.

#include <chrono>

#include "app_context.h"
#include "flows/pace.h"

namespace wordloom {

inline constexpr std::chrono::milliseconds kHideSettleDelay{150};
inline constexpr std::chrono::milliseconds kFocusTransferDelay{150};

// Never fails towards its caller: whatever goes wrong, it completes.
void do_paste(AppContext& app, Pace& pace = Pace::real());

}  // namespace wordloom
