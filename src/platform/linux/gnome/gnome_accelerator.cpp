#include "gnome_accelerator.h"

#include <array>
#include <utility>
#include <vector>

#include "hotkey_trigger.h"

namespace wordloom::gnome {

namespace {

using Names = std::pair<std::string_view, std::string_view>;

// Other names GNOME accepts for keys of the grammar.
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

// The X names GNOME writes for every key of the hotkey grammar (named keys and printable ASCII).
const std::vector<std::string>& written_key_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    std::vector<std::string> keys = hotkey_key_names();
    for (char c = '!'; c <= '~'; ++c) keys.emplace_back(1, c);
    for (const std::string& key : keys)
      if (auto name = keysym_name_of_key(key)) all.push_back(*name);
    return all;
  }();
  return names;
}

// The one spelling of a key name as written in an accelerator: the names above in their own letter
// case, letters in lower case. Unknown names stay as they are.
std::string canonical_key(std::string_view key) {
  if (key.size() == 1) {
    if (auto name = keysym_name_of_key(std::string(key))) return *name;
  }
  for (const auto& [alias, name] : kKeyAliases)
    if (same_ignoring_case(key, alias)) return std::string(name);
  for (const std::string& name : written_key_names())
    if (same_ignoring_case(key, name)) return name;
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
  // Characters beyond ASCII have no name: GNOME's would depend on the keyboard layout.
  auto key = keysym_name_of_key(hotkey.key);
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
