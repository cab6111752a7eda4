#pragma once
// The built-in actions the floating window offers, from the table the page shares with the core
// (ui/src/lib/builtInActions.json, embedded at build time).

#include <string>
#include <string_view>
#include <vector>

namespace wordloom {

// Prompts of the built-in actions that the page handles itself instead of asking an AI.
inline constexpr std::string_view kSearchMarker = "__SEARCH__";
inline constexpr std::string_view kExtractLinksMarker = "__EXTRACT_LINKS__";

struct BuiltInAction {
  std::string id;
  std::string label;
  std::string icon;
  std::string prompt;  // a template with "{{text}}", or one of the markers above

  // False for the actions whose prompt is a marker (search, link embedding).
  bool is_ai() const { return prompt != kSearchMarker && prompt != kExtractLinksMarker; }
};

// Every built-in action in catalogue order, parsed once.
const std::vector<BuiltInAction>& built_in_actions();

// The built-in action with this id, or null.
const BuiltInAction* find_built_in_action(std::string_view id);

}  // namespace wordloom
