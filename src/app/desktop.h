#pragma once
// The desktop application: tray, windows, global shortcut. Returns the process exit status.

#include <ostream>

namespace wordloom {
int run_desktop(int argc, char** argv);

// `wordloom trigger`: asks the copy of Wordloom running in this session to capture the selection
// and show the floating window, as its hotkey does. Returns the process exit status: 0 when
// asked, 1 when no copy runs (or it cannot be reached), with the reason on `error`.
int trigger_running_copy(std::ostream& error);
}  // namespace wordloom
