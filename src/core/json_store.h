#pragma once
// The key/value JSON store: one JSON object per file, one shared in-memory copy per file and
// process. Several processes may share the file (the running application, `wordloom invoke`):
// - a save takes the file's lock, reads what the others wrote since, and writes this process's
//   changed keys on top of it, so a change of another process is never written over by a stale
//   copy of its key;
// - `lock_for_update` holds a whole read-modify-write sequence against other threads and other
//   processes, starting from what is on disk;
// - changes that other processes write are taken in (keys this process changed and has not
//   written yet keep this process's value), when noticed by a save, an update, or the watch that
//   looks at the file once per `watch_interval`.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "services/file_io.h"
#include "services/paths.h"

namespace wordloom {

using nlohmann::json;

struct StoreSaveResult {
  bool ok = true;
  std::string error;
};

// Called with the keys whose value another process changed, once this process has taken them in.
using OutsideChangeHandler = std::function<void(const std::vector<std::string>& keys)>;

class JsonStore;

// A read-modify-write sequence under way: other threads' updates and saves, and other processes'
// saves, wait until it ends.
class StoreUpdate {
 public:
  StoreUpdate(const StoreUpdate&) = delete;
  StoreUpdate& operator=(const StoreUpdate&) = delete;
  ~StoreUpdate();

 private:
  friend class JsonStore;
  StoreUpdate(JsonStore& store, std::unique_lock<std::recursive_mutex> in_process)
      : store_(store), in_process_(std::move(in_process)) {}
  JsonStore& store_;
  std::unique_lock<std::recursive_mutex> in_process_;  // released after the file's lock
};

class JsonStore {
 public:
  // Reads `file`. A missing file is an empty store; an unreadable or unparsable one opens empty
  // too, and is kept under a ".corrupt-<seconds>" name before the first save replaces it.
  JsonStore(FileIo& files, std::filesystem::path file, std::chrono::milliseconds autosave_delay,
            std::chrono::milliseconds watch_interval = std::chrono::seconds(1));
  ~JsonStore();  // writes pending changes
  JsonStore(const JsonStore&) = delete;
  JsonStore& operator=(const JsonStore&) = delete;

  std::optional<json> get(std::string_view key) const;
  void set(std::string_view key, json value);
  // Removes `key`; true when it was there.
  bool erase(std::string_view key);
  StoreSaveResult save();

  // Held across a read-modify-write sequence of get/set/save calls; takes in what other processes
  // wrote before it returns. When the file's lock cannot be had (another process holds it for
  // seconds), the sequence still runs, guarded against this process's other threads only.
  [[nodiscard]] StoreUpdate lock_for_update();

  // Called whenever changes of another process were taken in (from whichever thread noticed; it
  // must not wait for this store). Replacing it waits for a call under way.
  void on_outside_change(OutsideChangeHandler handler);

  const std::filesystem::path& file() const { return file_; }
  // True when the file existed but could not be read as a JSON object.
  bool opened_from_unreadable_file() const { return unreadable_; }

 private:
  friend class StoreUpdate;
  // The file as it is now: unchanged since this process last read or wrote it, or its parsed
  // object, or nothing when it is missing (then `missing`) or unreadable.
  struct DiskRead {
    bool unchanged = false;
    std::optional<json> object;
    bool missing = false;
    std::optional<FileStamp> stamp;
    std::size_t content_hash = 0;
  };
  DiskRead read_disk() const;
  // Takes in a file read from disk; the keys whose value changed here.
  std::vector<std::string> take_in_locked(DiskRead disk);
  void mark_changed_locked(std::string_view key);
  StoreSaveResult write_locked();
  void take_file_lock();
  void release_file_lock();
  void tell(const std::vector<std::string>& keys);
  void look_for_outside_changes();
  void autosave_loop();

  FileIo& files_;
  const std::filesystem::path file_;
  const std::filesystem::path lock_file_;
  const std::chrono::milliseconds autosave_delay_;
  const std::chrono::milliseconds watch_interval_;

  // Order of taking: update_mutex_, then the file's lock, then mutex_.
  std::recursive_mutex update_mutex_;
  std::unique_ptr<FileLock> file_lock_;  // held by an update or a save; guarded by update_mutex_
  int file_lock_depth_ = 0;              // guarded by update_mutex_
  // Of the file's text as last read or written here (guarded by update_mutex_): a file read again
  // is parsed only when it differs. Stamps alone can miss a change: two writes may share a size
  // and a tick of the file system's clock.
  std::optional<std::size_t> content_hash_;

  std::mutex tell_mutex_;  // guards the handler
  OutsideChangeHandler on_outside_change_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  json data_ = json::object();  // what get answers: the file as last read, with this process's changes
  std::set<std::string, std::less<>> unwritten_keys_;  // set or erased here since the last write
  std::optional<FileStamp> stamp_;                     // of the file as last read or written here
  bool unreadable_ = false;
  bool backup_pending_ = false;
  bool dirty_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point last_change_;

  std::thread autosave_thread_;
};

// Opens stores by relative file name against the per-user config folder; one instance per file.
class StoreRegistry {
 public:
  StoreRegistry(Paths& paths, FileIo& files,
                std::chrono::milliseconds autosave_delay = std::chrono::milliseconds(100),
                std::chrono::milliseconds watch_interval = std::chrono::seconds(1))
      : paths_(paths), files_(files), autosave_delay_(autosave_delay), watch_interval_(watch_interval) {}

  // The shared store, or a printable description of why it cannot be opened.
  std::variant<std::shared_ptr<JsonStore>, std::string> open(const std::string& relative_name);

  // Called with a store's file name and the keys another process changed there, for every store
  // opened before or after.
  void on_outside_change(std::function<void(const std::string&, const std::vector<std::string>&)> handler);

 private:
  void tell_store(JsonStore& store, const std::string& name);

  Paths& paths_;
  FileIo& files_;
  const std::chrono::milliseconds autosave_delay_;
  const std::chrono::milliseconds watch_interval_;
  std::function<void(const std::string&, const std::vector<std::string>&)> on_outside_change_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<JsonStore>> open_;
};

inline constexpr const char* kSettingsFile = "wordloom-settings.json";

}  // namespace wordloom
