// The history of processed texts: newest first, at most 100 records, kept in the settings store.
// An answer the user stopped before its end carries "stopped": true; records without the member
// (all those written before it existed) are whole answers.
// Each change holds the store's update lock across read-modify-write, so concurrent additions
// are never lost. A change that cannot be stored or written is a rejection, never a silent success.

#include <chrono>

#include <stdexcept>

#include "commands/registry.h"
#include "secure_random.h"

namespace wordloom {

namespace {

constexpr std::size_t kMaxHistory = 100;

json stored_list(const JsonStore& store) {
  auto stored = store.get("history");
  return stored && stored->is_array() ? std::move(*stored) : json::array();
}

// The settings store, or the reason it cannot be opened as the command's rejection.
std::shared_ptr<JsonStore> writable_store(AppContext& app) {
  std::string error;
  auto store = app.settings_store(&error);
  if (!store) throw std::runtime_error("The history could not be stored: " + error);
  return store;
}

// Writes the change; a failed write rejects the command (the change stays in memory, and the
// autosave tries again).
void write_history(AppContext& app, JsonStore& store, const char* command) {
  const StoreSaveResult saved = store.save();
  if (saved.ok) return;
  app.log.write(std::string(command) + ": write FAILED: " + saved.error);
  throw std::runtime_error("The history could not be written: " + saved.error);
}

long long now_millis() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : static_cast<long long>(ms);
}

void add_history_item(AppContext& app, const json& item) {
  auto store = writable_store(app);
  auto lock = store->lock_for_update();
  json list = stored_list(*store);

  const long long timestamp = now_millis();
  json record = {
      {"id", std::to_string(timestamp) + "-" + random_hex(9)},
      {"timestamp", timestamp},
      {"inputText", item.at("inputText")},
      {"outputText", item.at("outputText")},
      {"actionLabel", item.at("actionLabel")},
      {"isFavorite", item.value("isFavorite", false)},
  };
  if (item.value("stopped", false)) record["stopped"] = true;
  list.insert(list.begin(), std::move(record));
  if (list.size() > kMaxHistory) list.erase(list.begin() + kMaxHistory, list.end());

  store->set("history", std::move(list));
  write_history(app, *store, "add_history_item");
}

void toggle_favorite(AppContext& app, const std::string& id) {
  auto store = writable_store(app);
  auto lock = store->lock_for_update();
  json list = stored_list(*store);
  for (json& record : list) {
    if (!record.is_object()) continue;
    auto record_id = record.find("id");
    if (record_id == record.end() || !record_id->is_string() || record_id->get<std::string>() != id) continue;
    auto flag = record.find("isFavorite");
    record["isFavorite"] = flag != record.end() && flag->is_boolean() ? !flag->get<bool>() : true;
  }
  store->set("history", std::move(list));
  write_history(app, *store, "toggle_favorite");
}

void clear_history(AppContext& app) {
  auto store = writable_store(app);
  auto lock = store->lock_for_update();
  store->set("history", json::array());
  write_history(app, *store, "clear_history");
}

}  // namespace

void add_history_commands(CommandTable& table, AppContext& app) {
  table.add({"get_history", {}, [&app](const CommandArgs&) -> json {
               auto store = app.settings_store();
               return store ? stored_list(*store) : json::array();
             }});
  table.add({"add_history_item",
             {args::object("item", {{"inputText", args::is_string()},
                                    {"outputText", args::is_string()},
                                    {"actionLabel", args::is_string()},
                                    {"isFavorite", args::is_bool(), /*required=*/false},
                                    {"stopped", args::is_bool(), /*required=*/false}})},
             [&app](const CommandArgs& a) -> json {
               add_history_item(app, a.value("item"));
               return nullptr;
             }});
  table.add({"toggle_favorite", {args::string("id")}, [&app](const CommandArgs& a) -> json {
               toggle_favorite(app, a.string("id"));
               return nullptr;
             }});
  table.add({"clear_history", {}, [&app](const CommandArgs&) -> json {
               clear_history(app);
               return nullptr;
             }});
}

}  // namespace wordloom
