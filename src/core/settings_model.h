#pragma once
// The settings record the page reads: each member the stored value when it has the expected JSON
// type, else the default. Defaults are applied on read and never written back. The providers'
// keys are not read from the file here: the caller fills them from ProviderKeys.

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "json_store.h"
#include "services/window_shell.h"

namespace wordloom {

enum class SettingType { String, Array, Boolean, Integer };

struct SettingMember {
  std::string_view key;
  SettingType type;
  nlohmann::json default_value;
};

// The members in record order.
const std::vector<SettingMember>& settings_members();

// True when `value` has the member type's expected JSON type (integers: non-negative, no fraction).
bool has_setting_type(const nlohmann::json& value, SettingType type);

nlohmann::json read_settings_record(const JsonStore& store);

// Keys that save_settings copies from the page's record (hotkey and history are handled apart).
const std::vector<std::string_view>& saved_setting_keys();

inline constexpr std::string_view kDefaultHotkey = "CmdOrCtrl+Shift+Space";

// The stored hotkey as start-up uses it: the stored text unchanged (even empty), else the default.
std::string startup_hotkey(const JsonStore* store);

// The toolkit's colours for the stored display mode (`theme`): "dark" and "light" as named,
// "auto" the system's; anything else is light, as the page draws it.
ColorScheme stored_color_scheme(const JsonStore* store);

// A boolean setting as stored, or its default when missing or not a boolean.
bool stored_switch(const JsonStore& store, std::string_view key);

}  // namespace wordloom
