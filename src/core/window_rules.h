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

// Brings the settings window up on `tab` (or where it is, without one). A page that listens for
// "navigate-to-tab" switches at once; a page still loading gets the tab when it starts listening
// (deliver_pending_settings_tab), however long it takes. Any thread.
void open_settings_window(AppContext& app, std::optional<std::string> tab = std::nullopt);

// Called when a settings page starts listening for "navigate-to-tab".
void deliver_pending_settings_tab(AppContext& app);

// Closes the settings window (when it exists); a new window starts with nothing unsaved.
void close_settings_window(AppContext& app);

// The user asked to close the settings window (its close button, the system's close key). With
// changes the page has not saved, the page is asked ("settings-close-requested") and answers by
// closing the window or keeping it; otherwise, or when no page listens to ask, it closes.
// UI thread (the window's close handler).
void on_settings_close_requested(AppContext& app);

}  // namespace wordloom
