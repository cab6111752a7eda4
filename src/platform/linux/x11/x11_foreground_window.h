#pragma once
// The focused top-level window from X11 properties: EWMH's active window, or the input focus
// climbed to its client window where no EWMH window manager runs.

#include <memory>

#include "services/foreground_window.h"

namespace wordloom::x11 {

// Nothing when no X display can be opened.
std::unique_ptr<ForegroundWindow> open_x11_foreground_window();

}  // namespace wordloom::x11
