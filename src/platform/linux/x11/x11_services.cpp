// The X11 services, or their headless stand-ins when no X display can be opened.
#include "x11_services.h"

#include "headless/headless_platform.h"
#include "x11_clipboard.h"
#include "x11_foreground_window.h"
#include "xtest_keyboard.h"

namespace wordloom::x11 {

std::unique_ptr<Clipboard> make_x11_clipboard() {
  if (auto clipboard = open_x11_clipboard()) return clipboard;
  return std::make_unique<headless::HeadlessClipboard>();
}

std::unique_ptr<Keyboard> make_x11_keyboard() {
  if (auto keyboard = open_xtest_keyboard()) return keyboard;
  return std::make_unique<headless::HeadlessKeyboard>();
}

std::unique_ptr<ForegroundWindow> make_x11_foreground_window(bool wayland_session) {
  if (auto foreground = open_x11_foreground_window(wayland_session)) return foreground;
  return std::make_unique<headless::HeadlessForegroundWindow>();
}

}  // namespace wordloom::x11
