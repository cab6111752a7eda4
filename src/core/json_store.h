#pragma once
// The key/value JSON store: one JSON object per file, one shared in-memory copy per file.
// Every get, set and save is serialised; `lock_for_update` lets a command hold a whole
// read-modify-write sequence so that concurrent commands lose no change.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "services/file_io.h"
#include "services/paths.h"

namespace wordloom {

using nlohmann::json;

struct StoreSaveResult {
  bool ok = true;
  std::string error;
};

class JsonStore {
 public:
  // Reads `file`. A missing file is an empty store; an unreadable or unparsable one opens empty
  // too, and is kept under a ".corrupt-<seconds>" name before the first save replaces it.
  JsonStore(FileIo& files, std::filesystem::path file, std::chrono::milliseconds autosave_delay);
  ~JsonStore();  // writes pending changes
  JsonStore(const JsonStore&) = delete;
  JsonStore& operator=(const JsonStore&) = delete;

  std::optional<json> get(std::string_view key) const;
  void set(std::string_view key, json value);
  // Removes `key`; true when it was there.
  bool erase(std::string_view key);
  StoreSaveResult save();

  // Held across a read-modify-write sequence of get/set/save calls.
  [[nodiscard]] std::unique_lock<std::mutex> lock_for_update() { return std::unique_lock(update_mutex_); }

  const std::filesystem::path& file() const { return file_; }
  // True when the file existed but could not be read as a JSON object.
  bool opened_from_unreadable_file() const { return unreadable_; }

 private:
  void load();
  StoreSaveResult save_locked(std::unique_lock<std::mutex>& lock);
  void autosave_loop();

  FileIo& files_;
  const std::filesystem::path file_;
  const std::chrono::milliseconds autosave_delay_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  json data_ = json::object();
  bool unreadable_ = false;
  bool backup_pending_ = false;
  bool dirty_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point last_change_;

  std::mutex update_mutex_;
  std::thread autosave_thread_;
};

// Opens stores by relative file name against the per-user config folder; one instance per file.
class StoreRegistry {
 public:
  StoreRegistry(Paths& paths, FileIo& files,
                std::chrono::milliseconds autosave_delay = std::chrono::milliseconds(100))
      : paths_(paths), files_(files), autosave_delay_(autosave_delay) {}

  // The shared store, or a printable description of why it cannot be opened.
  std::variant<std::shared_ptr<JsonStore>, std::string> open(const std::string& relative_name);

 private:
  Paths& paths_;
  FileIo& files_;
  const std::chrono::milliseconds autosave_delay_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<JsonStore>> open_;
};

inline constexpr const char* kSettingsFile = "wordloom-settings.json";

// Deepest nesting of arrays/objects in a JSON text (strings are skipped). Used to refuse
// pathological files before parsing them.
std::size_t json_nesting_depth(std::string_view text);

}  // namespace wordloom
