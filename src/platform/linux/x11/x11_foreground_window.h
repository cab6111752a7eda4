#pragma once
// The focused top-level window from X11 properties: EWMH's active window, or the input focus
// climbed to its client window where no EWMH window manager runs.

#include <memory>

#include "services/foreground_window.h"

namespace wordloom::x11 {

// Nothing when no X display can be opened.
// `wayland_session`: Wordloom runs through XWayland, where simulated keys reach X11 windows only.
std::unique_ptr<ForegroundWindow> open_x11_foreground_window(bool wayland_session);

}  // namespace wordloom::x11
