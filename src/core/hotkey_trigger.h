#pragma once
// A hotkey in the notation desktops share for shortcut triggers: the modifiers CTRL, SHIFT, ALT and
// LOGO, then the key's keysym name, joined by "+" ("CTRL+SHIFT+space"). The desktop's
// GlobalShortcuts portal takes it as the trigger Wordloom would like.

#include <optional>
#include <string>

#include "hotkey.h"

namespace wordloom {

// The X keysym name of one key of the hotkey grammar ("space", "Page_Up", "KP_5", "exclam"; letters
// in lower case), or nothing for a character beyond ASCII, whose name depends on the keyboard layout.
// Desktops name keys this way in their shortcut notations.
std::optional<std::string> keysym_name_of_key(const std::string& key);

// The trigger text of `hotkey`, or nothing when its key has no keysym name Wordloom knows
// (characters beyond ASCII).
std::optional<std::string> hotkey_trigger(const Hotkey& hotkey);

}  // namespace wordloom
