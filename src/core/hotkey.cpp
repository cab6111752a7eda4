/*
 * Turns hotkey text into a modifier mask plus one canonical key name, and back into text.
 * parse_hotkey separates the key from the modifiers, resolves both through lookup tables and
 * passes the finished combination to editing_key_problem. It does not apply the renamings itself:
 * refused_hotkey_setting runs them first and then reports nothing but the editing-key refusal. One
 * spelling table serves both parsing and the list of key names, so a key added there shows up in
 * both.
 */
#include "hotkey.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "unicode_text.h"

namespace wordloom {

namespace {

// Changes ASCII letters only, so the bytes of multi-byte characters pass through intact and the
// locale plays no part.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is not itself searched again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::optional<unsigned> modifier_named(std::string_view name) {
  static const std::array<std::pair<std::string_view, unsigned>, 14> kModifiers{{
      {"cmdorctrl", kModCtrl},
      {"commandorcontrol", kModCtrl},
      // What the renamings leave of CommandOrControl in another letter case ("commandOrControl"
      // becomes "commandOrCtrl"), which must still read as the Control key.
      {"commandorctrl", kModCtrl},
      {"cmdorcontrol", kModCtrl},
      {"ctrl", kModCtrl},
      {"control", kModCtrl},
      {"shift", kModShift},
      {"alt", kModAlt},
      {"option", kModAlt},
      {"super", kModSuper},
      {"cmd", kModSuper},
      {"command", kModSuper},
      {"meta", kModSuper},
      {"win", kModSuper},
  }};
  const std::string key = lower(name);
  for (const auto& [spelling, bit] : kModifiers)
    if (spelling == key) return bit;
  return std::nullopt;
}

// Spellings (lower case) of named keys and their canonical names.
const std::vector<std::pair<std::string, std::string>>& key_names() {
  // Built once, on the first call; the language makes this initialisation thread-safe, and callers
  // can keep references to the table.
  static const std::vector<std::pair<std::string, std::string>> names = [] {
    std::vector<std::pair<std::string, std::string>> n = {
        {"space", "Space"},
        {"plus", "+"},
        {"tab", "Tab"},
        {"enter", "Enter"},
        {"return", "Enter"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "Backspace"},
        {"delete", "Delete"},
        {"del", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "PageUp"},
        {"pagedown", "PageDown"},
        {"up", "Up"},
        {"arrowup", "Up"},
        {"down", "Down"},
        {"arrowdown", "Down"},
        {"left", "Left"},
        {"arrowleft", "Left"},
        {"right", "Right"},
        {"arrowright", "Right"},
        {"printscreen", "PrintScreen"},
        {"printscrn", "PrintScreen"},
        {"pause", "Pause"},
        {"contextmenu", "ContextMenu"},
        {"numadd", "NumAdd"},
        {"numsub", "NumSubtract"},
        {"numsubtract", "NumSubtract"},
        {"nummult", "NumMultiply"},
        {"nummultiply", "NumMultiply"},
        {"numdiv", "NumDivide"},
        {"numdivide", "NumDivide"},
        {"numdec", "NumDecimal"},
        {"numdecimal", "NumDecimal"},
        {"volumeup", "VolumeUp"},
        {"audiovolumeup", "VolumeUp"},
        {"volumedown", "VolumeDown"},
        {"audiovolumedown", "VolumeDown"},
        {"volumemute", "VolumeMute"},
        {"audiovolumemute", "VolumeMute"},
        {"medianexttrack", "MediaNextTrack"},
        {"mediatracknext", "MediaNextTrack"},
        {"mediaprevioustrack", "MediaPreviousTrack"},
        {"mediatrackprevious", "MediaPreviousTrack"},
        {"mediastop", "MediaStop"},
        {"mediaplaypause", "MediaPlayPause"},
    };
    for (int i = 1; i <= 24; ++i) n.push_back({"f" + std::to_string(i), "F" + std::to_string(i)});
    // Both spellings of a keypad digit share one canonical name: "num7" and "numpad7" give "Num7".
    for (int i = 0; i <= 9; ++i) {
      n.push_back({"num" + std::to_string(i), "Num" + std::to_string(i)});
      n.push_back({"numpad" + std::to_string(i), "Num" + std::to_string(i)});
    }
    return n;
  }();
  return names;
}

// Length in bytes of the UTF-8 sequence starting with `lead`, or 0 when it cannot start one.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// A single valid character is its own name, with ASCII letters raised to upper case; a longer
// token goes through the spelling table without regard to ASCII case. So "a" gives "A" and "ESC"
// gives "Escape". An empty token matches nothing.
std::optional<std::string> key_named(std::string_view token) {
  const std::size_t length = token.empty() ? 0 : utf8_length(static_cast<unsigned char>(token.front()));
  // One character: a lead byte with its continuation bytes ("\xCDO" is two bytes, no character).
  if (length != 0 && length == token.size() && is_valid_utf8(token)) {
    const unsigned char c = static_cast<unsigned char>(token.front());
    if (length == 1 && (c < 0x21 || c == 0x7F)) return std::nullopt;  // control characters, space
    std::string key(token);
    if (c >= 'a' && c <= 'z') key[0] = static_cast<char>(c - 'a' + 'A');
    return key;
  }
  const std::string spelling = lower(token);
  for (const auto& [name, canonical] : key_names())
    if (name == spelling) return canonical;
  return std::nullopt;
}

HotkeyParse failure(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

// Matching is by case and inside longer words too. "control" passes unchanged, and modifier_named
// still reads it later.
std::string rewrite_hotkey_text(std::string text) {
  replace_all(text, "CommandOrControl", "CmdOrCtrl");
  replace_all(text, "Command", "Cmd");
  replace_all(text, "Control", "Ctrl");
  return text;
}

HotkeyParse parse_hotkey(std::string_view text) {
  text = trim(text);
  if (text.empty()) return failure("empty hotkey");

  // The "+" key itself: "Ctrl++" or a lone "+".
  std::string_view key_token;
  std::string_view modifier_part;
  if (text == "+") {
    key_token = "+";
  } else if (text.size() >= 2 && text.substr(text.size() - 2) == "++") {
    // Splitting at the last "+" would leave no key here, so this form is taken first: "Ctrl++"
    // leaves "Ctrl" as the modifier part, while a bare "++" leaves nothing and is refused.
    key_token = "+";
    modifier_part = text.substr(0, text.size() - 2);
    if (modifier_part.empty()) return failure("hotkey \"" + std::string(text) + "\" has an empty part");
  } else {
    // For "Ctrl+Shift+A" the key is "A" and the modifier part is "Ctrl+Shift", whose bits 1 and 2
    // combine to 3. Without any "+" the whole text is the key.
    const std::size_t last = text.rfind('+');
    key_token = trim(last == std::string_view::npos ? text : text.substr(last + 1));
    if (last != std::string_view::npos) modifier_part = text.substr(0, last);
    if (key_token.empty())
      return failure("hotkey \"" + std::string(text) + "\" has no key after the last \"+\"");
  }

  Hotkey hotkey;
  if (!modifier_part.empty()) {
    std::size_t start = 0;
    // The bound includes the end position so that an empty piece after a trailing "+" is still
    // visited: "Ctrl+++" leaves "Ctrl+" here, and its second, empty token is refused.
    while (start <= modifier_part.size()) {
      const std::size_t plus = modifier_part.find('+', start);
      const std::string_view token = trim(modifier_part.substr(
          start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
      if (token.empty()) return failure("hotkey \"" + std::string(text) + "\" has an empty part");
      if (auto bit = modifier_named(token)) {
        // Repeated modifiers merge, so "Ctrl+Control+B" reads the same as "Ctrl+B".
        hotkey.modifiers |= *bit;
      } else if (key_named(token)) {
        return failure("hotkey \"" + std::string(text) + "\" names more than one key");
      } else {
        return failure("unknown modifier \"" + std::string(token) + "\"");
      }
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }

  // Tested before the key lookup, so that "Ctrl+Shift" is reported as lacking a key instead of
  // "Shift" being called unknown.
  if (modifier_named(key_token))
    return failure("hotkey \"" + std::string(text) + "\" has no key, only modifiers");
  auto key = key_named(key_token);
  if (!key) return failure("unknown key \"" + std::string(key_token) + "\"");
  hotkey.key = *key;
  // The text is well formed by now. The flag lets refused_hotkey_setting tell this refusal from a
  // syntax error; `hotkey` stays empty in both cases.
  if (auto problem = editing_key_problem(hotkey)) return {std::nullopt, std::move(*problem), true};
  return {hotkey, ""};
}

std::optional<std::string> editing_key_problem(const Hotkey& hotkey) {
  // Shift is masked out so that it makes no difference to the letters: Ctrl+Shift+C has modifiers
  // 3, which becomes 1, the same as Ctrl+C.
  const unsigned without_shift = hotkey.modifiers & ~unsigned{kModShift};
  const bool letter = hotkey.key.size() == 1 && std::string_view("CXVAZY").find(hotkey.key[0]) != std::string_view::npos;
  // For Insert the last comparison holds when neither Alt nor Super is set, and the non-zero test
  // leaves plain Insert usable.
  const bool editing = letter ? without_shift == kModCtrl
                              : hotkey.key == "Insert" && hotkey.modifiers != 0 && without_shift == (hotkey.modifiers & kModCtrl);
  if (!editing) return std::nullopt;
  return hotkey_text(hotkey) +
         " is an editing key (copy, cut, paste, select all, undo, redo) that every application needs, "
         "so it cannot be the hotkey";
}

std::optional<std::string> refused_hotkey_setting(std::string_view text) {
  HotkeyParse parsed = parse_hotkey(rewrite_hotkey_text(std::string(text)));
  if (parsed.editing_key) return std::move(parsed.error);
  return std::nullopt;
}

std::vector<std::string> hotkey_key_names() {
  std::vector<std::string> names;
  // The length test drops "+", the one single-character name in the table. Names with several
  // spellings, such as "Escape", are kept once, in table order.
  for (const auto& [spelling, name] : key_names())
    if (name.size() > 1 && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

std::string hotkey_text(const Hotkey& hotkey) {
  std::string text;
  // The order is fixed whatever order was typed: "Shift+Ctrl+B" comes back as "Ctrl+Shift+B".
  if (hotkey.modifiers & kModCtrl) text += "Ctrl+";
  if (hotkey.modifiers & kModShift) text += "Shift+";
  if (hotkey.modifiers & kModAlt) text += "Alt+";
  if (hotkey.modifiers & kModSuper) text += "Super+";
  // The "+" key is written as "Plus", which the spelling table reads back as "+".
  return text + (hotkey.key == "+" ? "Plus" : hotkey.key);
}

}  // namespace wordloom
