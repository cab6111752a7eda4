// Placeholder until the X11 clipboard, keyboard and foreground query land.
#include "x11_services.h"

#include "headless/headless_platform.h"

namespace wordloom {

std::unique_ptr<Clipboard> make_x11_clipboard() { return std::make_unique<HeadlessClipboard>(); }
std::unique_ptr<Keyboard> make_x11_keyboard() { return std::make_unique<HeadlessKeyboard>(); }
std::unique_ptr<ForegroundWindow> make_x11_foreground_window() { return std::make_unique<HeadlessForegroundWindow>(); }

}  // namespace wordloom
