#pragma once
// The display mode reaching the toolkit's own parts (dialogs, file choosers, select lists), so
// they are dark when the pages are.

#include "app_context.h"

namespace wordloom {

// Draws the toolkit's parts in the stored display mode; after start-up and after every change
// of the `theme` setting, wherever it came from.
void apply_stored_display_mode(AppContext& app);

}  // namespace wordloom
