#pragma once
// The X11 implementations of the clipboard, the keyboard simulator and the foreground-window query.
// Each opens its own connection to $DISPLAY; XInitThreads() must have been called first. Without a
// display they fall back to the headless stand-ins (no clipboard, no keys, no window).

#include <memory>

#include "services/clipboard.h"
#include "services/foreground_window.h"
#include "services/keyboard.h"

namespace wordloom::x11 {

std::unique_ptr<Clipboard> make_x11_clipboard();
std::unique_ptr<Keyboard> make_x11_keyboard();
std::unique_ptr<ForegroundWindow> make_x11_foreground_window(bool wayland_session);

}  // namespace wordloom::x11
