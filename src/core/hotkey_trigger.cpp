/*
 * Renders a parsed Hotkey as a trigger string: upper-case modifier words, then the X keysym name
 * of the key, joined by "+". The keysym lookup tries the named table, then the numbered families,
 * then single ASCII characters, and a key found in none of them leaves the whole result empty.
 * Comparisons are case-sensitive, so names must have the canonical spelling that parse_hotkey
 * produces.
 */
#include "hotkey_trigger.h"

#include <array>
#include <string_view>
#include <utility>

namespace wordloom {

namespace {

// Keys of the grammar whose keysym name is not the key's own name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> kNamedKeys{{
    {"Space", "space"},
    {"+", "plus"},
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
    {"MediaPlayPause", "XF86AudioPlay"},
}};

// The keysym names of ASCII punctuation, from '!' (0x21) to '~' (0x7E); letters and digits are
// their own names.
constexpr std::array<std::pair<char, std::string_view>, 32> kPunctuation{{
    {'!', "exclam"},       {'"', "quotedbl"},    {'#', "numbersign"},  {'$', "dollar"},
    {'%', "percent"},      {'&', "ampersand"},   {'\'', "apostrophe"}, {'(', "parenleft"},
    {')', "parenright"},   {'*', "asterisk"},    {'+', "plus"},        {',', "comma"},
    {'-', "minus"},        {'.', "period"},      {'/', "slash"},       {':', "colon"},
    {';', "semicolon"},    {'<', "less"},        {'=', "equal"},       {'>', "greater"},
    {'?', "question"},     {'@', "at"},          {'[', "bracketleft"}, {'\\', "backslash"},
    {']', "bracketright"}, {'^', "asciicircum"}, {'_', "underscore"},  {'`', "grave"},
    {'{', "braceleft"},    {'|', "bar"},         {'}', "braceright"},  {'~', "asciitilde"},
}};

// The size test refuses the bare prefix: "F12" passes, while the letter "F" goes on to the
// single-character branch and becomes "f". The number's range is not checked here; the parser's
// key table limits it.
bool numbered(const std::string& key, std::string_view prefix) {
  return key.size() > prefix.size() && key.starts_with(prefix) &&
         key.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

}  // namespace

std::optional<std::string> keysym_name_of_key(const std::string& key) {
  for (const auto& [name, keysym] : kNamedKeys)
    if (name == key) return std::string(keysym);
  if (numbered(key, "F")) return key;
  // Cuts off the three letters of "Num", so "Num7" becomes "KP_7". Names such as "NumAdd" were
  // already matched in the table above.
  if (numbered(key, "Num")) return "KP_" + key.substr(3);
  // Sizes are in bytes, so a character outside ASCII, such as "É", has no name here and yields
  // nothing.
  if (key.size() != 1) return std::nullopt;
  const char c = key[0];
  // The key's own (unshifted) keysym: the modifiers say which ones are held.
  if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return key;
  for (const auto& [character, name] : kPunctuation)
    if (character == c) return std::string(name);
  return std::nullopt;
}

std::optional<std::string> hotkey_trigger(const Hotkey& hotkey) {
  auto key = keysym_name_of_key(hotkey.key);
  // Without a key name there is no trigger at all, rather than one made of modifiers alone.
  if (!key) return std::nullopt;
  std::string text;
  // Modifiers 3 with key "A" give "CTRL+SHIFT+a": Shift appears as a word and the letter stays in
  // lower case.
  if (hotkey.modifiers & kModCtrl) text += "CTRL+";
  if (hotkey.modifiers & kModShift) text += "SHIFT+";
  if (hotkey.modifiers & kModAlt) text += "ALT+";
  if (hotkey.modifiers & kModSuper) text += "LOGO+";
  return text + *key;
}

}  // namespace wordloom
