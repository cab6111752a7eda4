#pragma once
// The main road: a hotkey press (or the tray's "process_text") captures the selection and shows
// the floating window beside the cursor.

#include "app_context.h"

namespace wordloom {

// Records the source window, captures the selection and presents the floating window.
void trigger_process_selected_text(AppContext& app);

// What a press of the registered hotkey does: hide a visible floating window, else start the flow as a task.
void on_hotkey_pressed(AppContext& app);

}  // namespace wordloom
