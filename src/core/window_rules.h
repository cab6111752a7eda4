#pragma once
// Rules about Wordloom's windows that do not depend on the desktop.

#include "app_context.h"

namespace wordloom {

// Whether the floating window hides when it loses the keyboard focus: not while a capture runs
// (the simulated copy may move the focus) and not when the user pinned it ("stickyTooltip" true).
bool floating_hides_on_focus_loss(AppContext& app);

// Applies that rule: hides the floating window when it should. Called on the UI thread by the
// window's focus-out handler, and on no other window event.
void on_floating_focus_lost(AppContext& app);

}  // namespace wordloom
