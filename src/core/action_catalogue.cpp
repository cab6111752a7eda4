#include "action_catalogue.h"

#include <nlohmann/json.hpp>

#include "built_in_actions_json.h"

namespace wordloom {

namespace {

std::vector<BuiltInAction> parse_catalogue() {
  std::vector<BuiltInAction> actions;
  for (const nlohmann::json& entry : nlohmann::json::parse(generated::kBuiltInActionsJson)) {
    actions.push_back({entry.at("id").get<std::string>(), entry.at("label").get<std::string>(),
                       entry.at("icon").get<std::string>(), entry.at("prompt").get<std::string>()});
  }
  return actions;
}

}  // namespace

const std::vector<BuiltInAction>& built_in_actions() {
  static const std::vector<BuiltInAction> actions = parse_catalogue();
  return actions;
}

const BuiltInAction* find_built_in_action(std::string_view id) {
  for (const BuiltInAction& action : built_in_actions())
    if (action.id == id) return &action;
  return nullptr;
}

}  // namespace wordloom
