/*
 * Turns the untyped JSON store into settings of known type. One table pairs each key with its JSON
 * type and default; reading the whole record and reading a single switch both fall back on it, so
 * a missing or mistyped value comes out as the default while the store stays as it was. The colour
 * scheme and the start-up hotkey have fallbacks of their own and accept a null store. The list of
 * saved keys stands apart from the table, so a new setting that the page saves needs an entry in
 * both.
 */
#include "settings_model.h"

#include "providers.h"

namespace wordloom {

using nlohmann::json;

const std::vector<SettingMember>& settings_members() {
  // Built on the first call and shared from then on. Each default must itself match its member's
  // type, because read_settings_record hands it out unchecked.
  static const std::vector<SettingMember> members = {
      {"openaiKey", SettingType::String, ""},
      {"anthropicKey", SettingType::String, ""},
      {"defaultProvider", SettingType::String, "openai"},
      {"openaiModel", SettingType::String, kDefaultOpenAiModel},
      {"anthropicModel", SettingType::String, kDefaultAnthropicModel},
      {"openaiBaseUrl", SettingType::String, ""},
      {"anthropicBaseUrl", SettingType::String, ""},
      {"hotkey", SettingType::String, std::string(kDefaultHotkey)},
      {"customPrompts", SettingType::Array, json::array()},
      {"outputMode", SettingType::String, "clipboard"},
      {"formattingMode", SettingType::String, "auto"},
      {"disabledBuiltIns", SettingType::Array, json::array()},
      {"customSearchEngines", SettingType::Array, json::array()},
      {"theme", SettingType::String, "light"},
      {"history", SettingType::Array, json::array()},
      {"favoriteActions", SettingType::Array, json::array()},
      {"autoEmbedLinks", SettingType::Boolean, true},
      {"customThemeColor", SettingType::String, ""},
      {"customHeaderColor", SettingType::String, ""},
      {"stickyTooltip", SettingType::Boolean, false},
      {"restoreClipboardAfterPaste", SettingType::Boolean, false},
      {"tooltipWidth", SettingType::Integer, 400},
      {"tooltipHeight", SettingType::Integer, 600},
  };
  return members;
}

bool has_setting_type(const json& value, SettingType type) {
  switch (type) {
    case SettingType::String:
      return value.is_string();
    case SettingType::Array:
      return value.is_array();
    case SettingType::Boolean:
      return value.is_boolean();
    case SettingType::Integer:
      // Parsed whole numbers without a sign are held as unsigned, so the first test accepts them
      // and keeps huge ones away from the signed conversion. The second accepts signed values made
      // in code, such as the table's own 400. -1 fails on its sign, and 400.0 fails because it is
      // a float.
      return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  }
  return false;
}

json read_settings_record(const JsonStore& store) {
  json record = json::object();
  for (const SettingMember& member : settings_members()) {
    auto stored = store.get(member.key);
    // A matching stored value is moved out of the local optional, while the default is copied, so
    // the shared table stays intact. For example, a stored "400" for tooltipWidth is a string, and
    // the record gets the number 400.
    record[std::string(member.key)] =
        stored && has_setting_type(*stored, member.type) ? std::move(*stored) : member.default_value;
  }
  return record;
}

const std::vector<std::string_view>& saved_setting_keys() {
  static const std::vector<std::string_view> keys = {"openaiKey",
                                                     "anthropicKey",
                                                     "defaultProvider",
                                                     "openaiModel",
                                                     "anthropicModel",
                                                     "openaiBaseUrl",
                                                     "anthropicBaseUrl",
                                                     "outputMode",
                                                     "formattingMode",
                                                     "theme",
                                                     "customThemeColor",
                                                     "customHeaderColor",
                                                     "customPrompts",
                                                     "disabledBuiltIns",
                                                     "customSearchEngines",
                                                     "favoriteActions",
                                                     "autoEmbedLinks",
                                                     "stickyTooltip",
                                                     "tooltipWidth",
                                                     "tooltipHeight",
                                                     "restoreClipboardAfterPaste"};
  return keys;
}

bool stored_switch(const JsonStore& store, std::string_view key) {
  auto stored = store.get(key);
  if (stored && stored->is_boolean()) return stored->get<bool>();
  // A stored "yes" for autoEmbedLinks is no boolean, so the table's true is returned. A key that
  // is not in the table, or whose default is not a boolean, gives false.
  for (const SettingMember& member : settings_members())
    if (member.key == key) return member.default_value.is_boolean() && member.default_value.get<bool>();
  return false;
}

ColorScheme stored_color_scheme(const JsonStore* store) {
  // A null store counts as a missing theme. No type check is needed below, because a JSON value
  // that is not a string never equals a string.
  auto stored = store ? store->get("theme") : std::nullopt;
  if (stored && *stored == "dark") return ColorScheme::Dark;
  if (stored && *stored == "auto") return ColorScheme::System;
  return ColorScheme::Light;
}

std::string startup_hotkey(const JsonStore* store) {
  if (store) {
    auto stored = store->get("hotkey");
    // An empty text must not be swapped for the default here: it registers nothing, so a cleared
    // hotkey stays cleared at the next start.
    if (stored && stored->is_string()) return stored->get<std::string>();
  }
  return std::string(kDefaultHotkey);
}

}  // namespace wordloom
