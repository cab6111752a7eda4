#pragma once
// GNOME's accelerator notation ("<Control><Shift>space"), as its keyboard settings store custom
// shortcuts: modifiers in angle brackets, then an X key name. Pure text work, no GNOME library.

#include <optional>
#include <string>
#include <string_view>

#include "hotkey.h"

namespace wordloom::gnome {

// The accelerator for a hotkey: modifiers in the order Control, Shift, Alt, Super, then the key's
// name. Nothing for a key GNOME's notation cannot name reliably (characters beyond ASCII, whose
// key names depend on the keyboard layout).
std::optional<std::string> accelerator_for(const Hotkey& hotkey);

// One spelling for each accelerator, so that one written by GNOME's own settings compares equal to
// `accelerator_for`'s: modifier aliases (<Primary>, <Ctrl>, <Mod1>, …) and their order, and the
// letter case of key names. An accelerator with anything else is returned as it is.
std::string canonical_accelerator(std::string_view accelerator);

// Whether XDG_CURRENT_DESKTOP names a GNOME session ("GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME").
bool is_gnome_desktop(std::string_view current_desktop);

}  // namespace wordloom::gnome
