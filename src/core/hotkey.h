#pragma once
// The hotkey text grammar: modifiers first, then exactly one key, joined by "+", for example
// "CmdOrCtrl+Shift+Space". Names are matched without regard to case; the result names the key in
// a platform-neutral way that each desktop maps to its own key codes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wordloom {

enum HotkeyModifier : unsigned {
  kModCtrl = 1u << 0,
  kModShift = 1u << 1,
  kModAlt = 1u << 2,
  kModSuper = 1u << 3,
};

struct Hotkey {
  unsigned modifiers = 0;  // HotkeyModifier bits
  // One upper-cased character ("A", "7", "!", "É") or a key name: "Space", "Tab", "Enter",
  // "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown", "Up", "Down",
  // "Left", "Right", "F1".."F24", "PrintScreen", "Pause", "ContextMenu", "Num0".."Num9",
  // "NumAdd", "NumSubtract", "NumMultiply", "NumDivide", "NumDecimal", "VolumeUp", "VolumeDown",
  // "VolumeMute", "MediaNextTrack", "MediaPreviousTrack", "MediaStop", "MediaPlayPause".
  std::string key;
  bool operator==(const Hotkey&) const = default;
};

struct HotkeyParse {
  std::optional<Hotkey> hotkey;
  std::string error;  // why the text is not a hotkey, when `hotkey` is empty
  // The text reads, but names an editing key (`editing_key_problem`): `error` says so.
  bool editing_key = false;
};

// Why `hotkey` cannot be Wordloom's hotkey although it reads, or nothing when it can. Refused are
// the editing keys every application needs, which Wordloom also types itself to copy and paste:
// Ctrl or Super (Cmd), with or without Shift, plus C, X, V, A, Z or Y; Shift+Insert, Ctrl+Insert
// and Ctrl+Shift+Insert. As a hotkey they would stop copying everywhere, and each simulated copy
// would press the hotkey again.
std::optional<std::string> editing_key_problem(const Hotkey& hotkey);

// The three renamings applied before a hotkey is read, each replacing every occurrence, in this
// order: "CommandOrControl" -> "CmdOrCtrl", "Command" -> "Cmd", "Control" -> "Ctrl".
std::string rewrite_hotkey_text(std::string text);

// Reads a hotkey text. Modifiers: CmdOrCtrl, CommandOrControl, Ctrl, Control (Control key);
// Shift; Alt, Option (Alt key); Super, Cmd, Command, Meta (the logo key). Keys: see `Hotkey::key`,
// plus the spellings the settings page records (ArrowUp, Esc, Return, Del, AudioVolumeUp, ...) and
// "Plus" for the "+" key (a trailing "++" also names it). A combination of editing keys is refused
// (`editing_key_problem`).
HotkeyParse parse_hotkey(std::string_view text);

// Why a hotkey text cannot be saved or imported: it names editing keys. Nothing for any other
// text; one that does not read is kept, and Wordloom then runs without a hotkey.
std::optional<std::string> refused_hotkey_setting(std::string_view text);

// Every key name of the grammar (`Hotkey::key` values other than single characters), each once.
std::vector<std::string> hotkey_key_names();

// "Ctrl+Shift+Space": the canonical text of a parsed hotkey.
std::string hotkey_text(const Hotkey& hotkey);

}  // namespace wordloom
