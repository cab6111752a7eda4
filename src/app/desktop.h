#pragma once
// The desktop application: tray, windows, global shortcut. Returns the process exit status.

namespace wordloom {
int run_desktop(int argc, char** argv);
}
