// toggle_action_favorite: stars or un-stars one action id, keeping the order ids were starred in.

#include <algorithm>
#include <stdexcept>

#include "commands/registry.h"

namespace wordloom {

namespace {

std::vector<std::string> stored_favorites(const JsonStore& store) {
  std::vector<std::string> ids;
  auto stored = store.get("favoriteActions");
  if (!stored || !stored->is_array()) return ids;
  for (const json& element : *stored) {
    if (!element.is_string()) return {};  // one foreign element discards the whole list
    ids.push_back(element.get<std::string>());
  }
  return ids;
}

// A change that cannot be stored or written is a rejection, never a silent success.
void toggle_action_favorite(AppContext& app, const std::string& action_id) {
  std::string error;
  auto store = app.settings_store(&error);
  if (!store) throw std::runtime_error("The favourite could not be stored: " + error);
  auto lock = store->lock_for_update();
  std::vector<std::string> ids = stored_favorites(*store);
  auto found = std::find(ids.begin(), ids.end(), action_id);
  if (found != ids.end())
    ids.erase(found);
  else
    ids.push_back(action_id);
  store->set("favoriteActions", ids);
  const StoreSaveResult saved = store->save();
  if (!saved.ok) {
    app.log.write("toggle_action_favorite: write FAILED: " + saved.error);
    throw std::runtime_error("The favourite could not be written: " + saved.error);
  }
}

}  // namespace

void add_favorite_commands(CommandTable& table, AppContext& app) {
  table.add({"toggle_action_favorite", {args::string("actionId")}, [&app](const CommandArgs& a) -> json {
               toggle_action_favorite(app, a.string("actionId"));
               return nullptr;
             }});
}

}  // namespace wordloom
