#pragma once
// The main road: a hotkey press (or the tray's "process_text") records the source window,
// captures the selection and shows the floating window beside the cursor.

#include <string>

#include "app_context.h"
#include "flows/pace.h"

namespace wordloom {

// The window shows once the page reports the text rendered ("floating_rendered"), or after this
// long when the page is slow to.
inline constexpr std::chrono::milliseconds kShowAfterEventDelay{20};

// Records the source window, captures the selection and presents the floating window. One capture
// at a time: while one runs (until its window shows), another call does nothing.
void trigger_process_selected_text(AppContext& app, Pace& pace = Pace::real());

// Places the floating window beside the cursor, hands it `text` ("show-floating") and shows it.
void show_floating_window(AppContext& app, const std::string& text, Pace& pace = Pace::real());

// What a press of the registered hotkey (or a trigger request) does: starts a task that hides a
// visible floating window, or else runs the flow; nothing while the hotkey is paused. Returns at
// once (it is called on the UI thread).
void on_hotkey_pressed(AppContext& app);

}  // namespace wordloom
