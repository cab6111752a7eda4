#include "global_shortcut.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "hotkey_trigger.h"
#include "main_thread.h"

namespace wordloom::gtk {

namespace {

constexpr unsigned kHotkeyModifierMask = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;
// Added to the keyboard's auto-repeat delay: the longest gap between a press and its repeat.
constexpr unsigned long kRepeatSlackMs = 400;
// Used when the server does not tell its auto-repeat delay (X's default is 660 ms).
constexpr unsigned long kFallbackRepeatDelayMs = 660;

// The keyboard's auto-repeat delay: the first repeat comes this long after the press, the next
// ones at the (much shorter) repeat interval.
unsigned long repeat_delay_ms(Display* display) {
  unsigned int delay = 0, interval = 0;
  if (!XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval) || delay == 0)
    return kFallbackRepeatDelayMs;
  return std::max<unsigned long>(delay, interval);
}

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

unsigned x_modifiers(unsigned hotkey_modifiers) {
  unsigned mask = 0;
  if (hotkey_modifiers & kModCtrl) mask |= ControlMask;
  if (hotkey_modifiers & kModShift) mask |= ShiftMask;
  if (hotkey_modifiers & kModAlt) mask |= Mod1Mask;
  if (hotkey_modifiers & kModSuper) mask |= Mod4Mask;
  return mask;
}

// The modifier bit NumLock sets on this keyboard (usually Mod2).
unsigned num_lock_mask(Display* display) {
  unsigned mask = 0;
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return Mod2Mask;
  for (int modifier = 0; modifier < 8 && num_lock; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

std::array<unsigned, 4> lock_variants(Display* display) {
  const unsigned num = num_lock_mask(display);
  return {0u, LockMask, num, LockMask | num};
}

GdkFilterReturn filter_events(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  return static_cast<GlobalShortcut*>(data)->handle(*static_cast<XEvent*>(xevent)) ? GDK_FILTER_REMOVE
                                                                                   : GDK_FILTER_CONTINUE;
}

// Decodes one UTF-8 character.
std::optional<unsigned> code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
  if (text.size() != length) return std::nullopt;
  unsigned cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return cp;
}

}  // namespace

std::optional<unsigned long> keysym_for_key(const std::string& key) {
  if (auto name = keysym_name_of_key(key)) return XStringToKeysym(name->c_str());
  // A character beyond ASCII: its keysym (Latin-1 keysyms equal the code point; others are Unicode
  // keysyms).
  if (auto cp = code_point(key)) return gdk_keyval_to_lower(gdk_unicode_to_keyval(*cp));
  return std::nullopt;
}

GlobalShortcut::GlobalShortcut(bool through_xwayland) : through_xwayland_(through_xwayland) {
  report(ShortcutState::NoHotkey, "", "X11 key grab, no hotkey");
}

GlobalShortcut::~GlobalShortcut() {
  if (filter_installed_) gdk_window_remove_filter(nullptr, filter_events, this);
}

ShortcutResult GlobalShortcut::replace(const std::string& hotkey) {
  return run_on_main([&]() -> ShortcutResult {
    ungrab();
    HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(hotkey));
    if (!parsed.hotkey) {
      const bool blank = hotkey.find_first_not_of(" \t") == std::string::npos;
      report(blank ? ShortcutState::NoHotkey : ShortcutState::Failed, "",
             blank ? "X11 key grab, no hotkey" : "X11 key grab failed: " + parsed.error);
      return {false, parsed.error};
    }
    ShortcutResult grabbed = grab(*parsed.hotkey);
    const std::string shown = hotkey_text(*parsed.hotkey);
    if (!grabbed.ok)
      report(ShortcutState::Failed, "", "X11 key grab failed: " + grabbed.error);
    else if (through_xwayland_)
      report(ShortcutState::Bound, shown,
             "X11 key grab of " + shown +
                 ", heard only while an X11 window has the focus in this Wayland session");
    else
      report(ShortcutState::Bound, shown, "X11 key grab of " + shown);
    return grabbed;
  });
}

void GlobalShortcut::report(ShortcutState state, std::string trigger, std::string message) {
  set_status({ShortcutMechanism::X11Grab, state, std::move(trigger), std::move(message)});
}

ShortcutResult GlobalShortcut::grab(const Hotkey& hotkey) {
  Display* display = x_display();
  if (!display) return {false, "no X11 display"};
  const auto keysym = keysym_for_key(hotkey.key);
  if (!keysym || *keysym == NoSymbol) return {false, "no key \"" + hotkey.key + "\" on this system"};
  const KeyCode keycode = XKeysymToKeycode(display, *keysym);
  if (keycode == 0) return {false, "the keyboard has no key \"" + hotkey.key + "\""};

  keycode_ = keycode;
  modifiers_ = x_modifiers(hotkey.modifiers);
  const int error = grab_keys(display);
  if (error != 0) {
    release_keys(display);
    keycode_ = 0;
    modifiers_ = 0;
    return {false, error == BadAccess ? hotkey_text(hotkey) + " is already taken by another program"
                                      : "cannot register " + hotkey_text(hotkey) + " (X error " +
                                            std::to_string(error) + ")"};
  }
  // Taken to learn that it is free; while paused the keys stay with the focused window.
  if (paused_) release_keys(display);
  if (!filter_installed_) {
    gdk_window_add_filter(nullptr, filter_events, this);
    filter_installed_ = true;
  }
  held_ = false;
  repeat_gap_ms_ = repeat_delay_ms(display) + kRepeatSlackMs;
  return {};
}

int GlobalShortcut::grab_keys(Display* display) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned locks : lock_variants(display))
    XGrabKey(display, keycode_, modifiers_ | locks, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
  return gdk_x11_display_error_trap_pop(gdk_display);  // waits for the server's answer
}

void GlobalShortcut::release_keys(Display* display) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned locks : lock_variants(display))
    XUngrabKey(display, keycode_, modifiers_ | locks, DefaultRootWindow(display));
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

void GlobalShortcut::ungrab() {
  Display* display = x_display();
  if (!display || keycode_ == 0) return;
  release_keys(display);
  keycode_ = 0;
  modifiers_ = 0;
  held_ = false;
}

void GlobalShortcut::paused_changed(bool paused) {
  run_on_main([&] {
    paused_ = paused;
    Display* display = x_display();
    if (!display || keycode_ == 0) return;
    held_ = false;
    if (paused) {
      release_keys(display);
    } else if (const int error = grab_keys(display); error != 0) {
      // Another program took the combination meanwhile.
      release_keys(display);
      keycode_ = 0;
      modifiers_ = 0;
      report(ShortcutState::Failed, "",
             "X11 key grab failed after the pause: the keys are " +
                 std::string(error == BadAccess ? "taken by another program"
                                                : "refused (X error " + std::to_string(error) + ")"));
    }
  });
}

bool GlobalShortcut::handle(const XEvent& event) {
  if (keycode_ == 0 || (event.type != KeyPress && event.type != KeyRelease)) return false;
  const XKeyEvent& key = event.xkey;
  if (static_cast<int>(key.keycode) != keycode_ || key.window != DefaultRootWindow(key.display)) return false;
  if (event.type == KeyRelease) {
    // Users often let go of Ctrl or Shift before the key itself: the release then carries other
    // modifiers, and must still end the press or every later press would be taken for auto-repeat.
    held_ = false;
    return true;
  }
  if ((key.state & kHotkeyModifierMask) != modifiers_) return false;
  // Auto-repeat sends more presses while the key is held (GDK asks X for detectable auto-repeat,
  // so no releases come in between): only the first one counts. The first repeat comes after the
  // keyboard's repeat delay, the next ones closer; a press longer than that after the last one is
  // a new press even if its release never reached us.
  const bool repeat = held_ && key.time - last_press_time_ < repeat_gap_ms_;
  held_ = true;
  last_press_time_ = key.time;
  if (!repeat) notify_pressed();
  return true;
}

}  // namespace wordloom::gtk
