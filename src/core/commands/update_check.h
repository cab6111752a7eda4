#pragma once
// The update check as the tray menu runs it: the check, then a native message dialog with the
// outcome, then (for an available update) the download page in the browser.

#include <functional>

#include "app_context.h"
#include "updates.h"

namespace wordloom {

// Starts the check as a task and returns at once; safe to call from the UI thread. `checked` runs
// on the task once the answer is in, before the dialog shows it.
void tray_update_check(AppContext& app, std::function<void()> checked = {});

// The dialog and the download page for one check's result. Blocks until the dialog is closed.
void show_update_outcome(AppContext& app, const UpdateCheckResult& result);

// The check against the configured endpoint (WORDLOOM_UPDATE_URL or the built-in address).
UpdateCheckResult run_update_check(AppContext& app);

}  // namespace wordloom
