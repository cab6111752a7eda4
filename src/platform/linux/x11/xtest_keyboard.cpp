/*
 * Reads the key state from the X server and injects fake key events into it, over a connection
 * that the keyboard object owns. open_xtest_keyboard checks for the XTest extension before it
 * builds the object, so the methods use it without testing again. Each public method holds one
 * mutex for its whole run; the private helpers take no lock and count on the caller holding it.
 */
#include "xtest_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>

#include "x11_connection.h"

namespace wordloom::x11 {

namespace {

class XTestKeyboard final : public Keyboard {
 public:
  explicit XTestKeyboard(std::unique_ptr<x11::Connection> connection)
      : connection_(std::move(connection)), display_(connection_->display()) {}

  bool any_key_down() override {
    std::lock_guard lock(mutex_);
    char keys[32];
    XQueryKeymap(display_, keys);
    // The server reports one bit per keycode, 256 in all, so a nonzero byte means at least one key
    // is down.
    for (char byte : keys)
      if (byte) return true;
    return false;
  }

  void release_modifiers() override {
    std::lock_guard lock(mutex_);
    char keys[32];
    XQueryKeymap(display_, keys);
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return;
    for (int modifier : {ShiftMapIndex, ControlMapIndex, Mod1MapIndex, Mod2MapIndex, Mod3MapIndex,
                         Mod4MapIndex, Mod5MapIndex}) {
      for (int i = 0; i < map->max_keypermod; ++i) {
        // The map is a flat table with max_keypermod slots per modifier: with 4 slots, slot 1 of
        // Control (row 2) is entry 9.
        const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
        // Unused slots hold 0. The state of keycode 54 is bit 6 of byte 6. Lock keys are left
        // alone even where they act as a modifier, as Num Lock often does on Mod2.
        if (code == 0 || !(keys[code / 8] & (1 << (code % 8))) || is_lock_key(code)) continue;
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
      }
    }
    XFreeModifiermap(map);
    // Sends the events still in Xlib's buffer and waits until the server has processed them.
    XSync(display_, False);
  }

  bool send(Key key, KeyDirection direction) override {
    std::lock_guard lock(mutex_);
    const KeyCode code = keycode(key);
    if (code == 0) return false;
    bool sent = true;
    // A direction that is neither Press nor Release passes both tests and gives a press followed
    // by a release.
    if (direction != KeyDirection::Release)
      sent = XTestFakeKeyEvent(display_, code, True, CurrentTime) && sent;
    if (direction != KeyDirection::Press)
      sent = XTestFakeKeyEvent(display_, code, False, CurrentTime) && sent;
    return !connection_->sync_failed() && sent;
  }

 private:
  bool is_lock_key(KeyCode code) {
    const KeySym sym = XkbKeycodeToKeysym(display_, code, 0, 0);
    return sym == XK_Caps_Lock || sym == XK_Num_Lock || sym == XK_Scroll_Lock || sym == XK_Shift_Lock;
  }

  KeyCode keycode(Key key) {
    switch (key) {
      case Key::Control:
        return XKeysymToKeycode(display_, XK_Control_L);
      case Key::Shift:
        return XKeysymToKeycode(display_, XK_Shift_L);
      case Key::C:
        return letter(XK_c, kEvdevC);
      case Key::V:
        return letter(XK_v, kEvdevV);
    }
    return 0;
  }

  // A layout without Latin letters has no key for "c": the key at the place of C on a
  // QWERTY keyboard then serves, as applications read Ctrl shortcuts by key position too.
  KeyCode letter(KeySym sym, KeyCode fallback) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    return code ? code : fallback;
  }

  static constexpr KeyCode kEvdevC = 54;
  static constexpr KeyCode kEvdevV = 55;

  std::mutex mutex_;
  // Must stay above display_: members are initialised in declaration order, and display_ is taken
  // from this connection.
  std::unique_ptr<x11::Connection> connection_;
  Display* display_;
};

}  // namespace

std::unique_ptr<Keyboard> open_xtest_keyboard() {
  auto connection = x11::Connection::open();
  if (!connection) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(connection->display(), &event_base, &error_base, &major, &minor)) return nullptr;
  return std::make_unique<XTestKeyboard>(std::move(connection));
}

}  // namespace wordloom::x11
