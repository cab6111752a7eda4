#include "gnome_accelerator.h"

#include <array>
#include <utility>

namespace wordloom::gnome {

namespace {

using Names = std::pair<std::string_view, std::string_view>;

// Wordloom's key names and the X key names GNOME writes for them.
constexpr std::array<Names, 29> kNamedKeys{{
    {"Space", "space"},
    {"Tab", "Tab"},
    {"Enter", "Return"},
    {"Escape", "Escape"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"PrintScreen", "Print"},
    {"Pause", "Pause"},
    {"ContextMenu", "Menu"},
    {"NumAdd", "KP_Add"},
    {"NumSubtract", "KP_Subtract"},
    {"NumMultiply", "KP_Multiply"},
    {"NumDivide", "KP_Divide"},
    {"NumDecimal", "KP_Decimal"},
    {"VolumeUp", "XF86AudioRaiseVolume"},
    {"VolumeDown", "XF86AudioLowerVolume"},
    {"VolumeMute", "XF86AudioMute"},
    {"MediaNextTrack", "XF86AudioNext"},
    {"MediaPreviousTrack", "XF86AudioPrev"},
    {"MediaStop", "XF86AudioStop"},
}};

// The rest of Wordloom's key names: "MediaPlayPause", and F1..F24 / Num0..Num9 by pattern.
constexpr Names kPlayPause{"MediaPlayPause", "XF86AudioPlay"};

// The X names of the printable ASCII characters that are neither letters nor digits.
constexpr std::array<Names, 32> kPunctuation{{
    {"!", "exclam"},       {"\"", "quotedbl"},   {"#", "numbersign"},  {"$", "dollar"},
    {"%", "percent"},      {"&", "ampersand"},   {"'", "apostrophe"},  {"(", "parenleft"},
    {")", "parenright"},   {"*", "asterisk"},    {"+", "plus"},        {",", "comma"},
    {"-", "minus"},        {".", "period"},      {"/", "slash"},       {":", "colon"},
    {";", "semicolon"},    {"<", "less"},        {"=", "equal"},       {">", "greater"},
    {"?", "question"},     {"@", "at"},          {"[", "bracketleft"}, {"\\", "backslash"},
    {"]", "bracketright"}, {"^", "asciicircum"}, {"_", "underscore"},  {"`", "grave"},
    {"{", "braceleft"},    {"|", "bar"},         {"}", "braceright"},  {"~", "asciitilde"},
}};

// Aliases GNOME accepts for the names above.
constexpr std::array<Names, 2> kKeyAliases{{{"Prior", "Page_Up"}, {"Next", "Page_Down"}}};

struct ModifierName {
  unsigned bit;
  std::string_view written;  // as accelerator_for writes it
};
constexpr std::array<ModifierName, 4> kModifierOrder{{
    {kModCtrl, "<Control>"},
    {kModShift, "<Shift>"},
    {kModAlt, "<Alt>"},
    {kModSuper, "<Super>"},
}};

// The modifier names GNOME reads (without brackets, any letter case).
constexpr std::array<std::pair<std::string_view, unsigned>, 9> kModifierAliases{{
    {"control", kModCtrl},
    {"ctrl", kModCtrl},
    {"ctl", kModCtrl},
    {"primary", kModCtrl},
    {"shift", kModShift},
    {"shft", kModShift},
    {"alt", kModAlt},
    {"mod1", kModAlt},
    {"super", kModSuper},
}};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The X name of one printable ASCII character: lower-case letters, digits, punctuation names.
std::optional<std::string> character_name(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
  if (c >= 'A' && c <= 'Z') return std::string(1, lower(c));
  for (const auto& [character, name] : kPunctuation)
    if (character[0] == c) return std::string(name);
  return std::nullopt;
}

std::optional<std::string> key_name(const std::string& key) {
  for (const auto& [wordloom, gnome] : kNamedKeys)
    if (key == wordloom) return std::string(gnome);
  if (key == kPlayPause.first) return std::string(kPlayPause.second);
  if (key.size() >= 2 && key[0] == 'F' && all_digits(std::string_view(key).substr(1))) return key;
  if (key.size() == 4 && key.starts_with("Num") && all_digits(std::string_view(key).substr(3)))
    return "KP_" + key.substr(3);
  if (key.size() == 1) return character_name(key[0]);
  return std::nullopt;  // a character beyond ASCII (several bytes) or an unknown name
}

// The one spelling of a key name as written in an accelerator: the names above in their own letter
// case, letters in lower case. Unknown names stay as they are.
std::string canonical_key(std::string_view key) {
  if (key.size() == 1) {
    if (auto name = character_name(key[0])) return *name;
  }
  for (const auto& [alias, name] : kKeyAliases)
    if (same_ignoring_case(key, alias)) return std::string(name);
  auto matches = [key](std::string_view name) { return same_ignoring_case(key, name); };
  for (const auto& [wordloom, gnome] : kNamedKeys)
    if (matches(gnome)) return std::string(gnome);
  if (matches(kPlayPause.second)) return std::string(kPlayPause.second);
  for (const auto& [character, name] : kPunctuation)
    if (matches(name)) return std::string(name);
  if (key.size() >= 2 && (key[0] == 'F' || key[0] == 'f') && all_digits(key.substr(1)))
    return "F" + std::string(key.substr(1));
  if (key.size() == 4 && same_ignoring_case(key.substr(0, 3), "KP_") && all_digits(key.substr(3)))
    return "KP_" + std::string(key.substr(3));
  return std::string(key);
}

std::string written_modifiers(unsigned modifiers) {
  std::string text;
  for (const ModifierName& modifier : kModifierOrder)
    if (modifiers & modifier.bit) text += modifier.written;
  return text;
}

}  // namespace

std::optional<std::string> accelerator_for(const Hotkey& hotkey) {
  auto key = key_name(hotkey.key);
  if (!key) return std::nullopt;
  return written_modifiers(hotkey.modifiers) + *key;
}

std::string canonical_accelerator(std::string_view accelerator) {
  unsigned modifiers = 0;
  std::string_view rest = accelerator;
  while (rest.starts_with('<')) {
    const std::size_t end = rest.find('>');
    if (end == std::string_view::npos) return std::string(accelerator);
    const std::string_view name = rest.substr(1, end - 1);
    unsigned bit = 0;
    for (const auto& [alias, alias_bit] : kModifierAliases)
      if (same_ignoring_case(name, alias)) bit = alias_bit;
    if (bit == 0) return std::string(accelerator);  // <Release>, <Hyper>, <Meta>, …: not ours
    modifiers |= bit;
    rest.remove_prefix(end + 1);
  }
  if (rest.empty()) return std::string(accelerator);
  return written_modifiers(modifiers) + canonical_key(rest);
}

bool is_gnome_desktop(std::string_view current_desktop) {
  while (!current_desktop.empty()) {
    const std::size_t colon = current_desktop.find(':');
    if (same_ignoring_case(current_desktop.substr(0, colon), "GNOME")) return true;
    if (colon == std::string_view::npos) break;
    current_desktop.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace wordloom::gnome
