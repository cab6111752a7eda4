#include "json_store.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include "bounded_json.h"

namespace wordloom {
namespace fs = std::filesystem;

namespace {

// Far deeper than any settings file; shallow enough that writing it back cannot exhaust the stack.
constexpr std::size_t kMaxNesting = 512;
// How long a save or an update waits while another process holds the file (for one read and one
// write of a small file, normally a few milliseconds).
constexpr std::chrono::milliseconds kLockPatience{5000};

std::optional<std::string> read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buffer).str();
}

std::string dump_store(const json& data) {
  // Invalid UTF-8 can only come from outside JSON parsing; replace it rather than fail the save.
  return data.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace

JsonStore::JsonStore(FileIo& files, fs::path file, std::chrono::milliseconds autosave_delay,
                     std::chrono::milliseconds watch_interval)
    : files_(files),
      file_(std::move(file)),
      lock_file_(fs::path(file_) += ".lock"),
      autosave_delay_(autosave_delay),
      watch_interval_(watch_interval) {
  // A save killed before its rename leaves a temporary copy that nothing else would ever remove.
  files_.remove_stale_temporaries(file_);
  DiskRead disk = read_disk();
  stamp_ = disk.stamp;
  if (!disk.missing) content_hash_ = disk.content_hash;
  if (disk.object) {
    data_ = std::move(*disk.object);
  } else if (!disk.missing) {
    unreadable_ = true;
    backup_pending_ = true;
  }
  autosave_thread_ = std::thread([this] { autosave_loop(); });
}

JsonStore::~JsonStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  autosave_thread_.join();
}

StoreUpdate::~StoreUpdate() {
  store_.release_file_lock();
}

JsonStore::DiskRead JsonStore::read_disk() const {
  DiskRead disk;
  disk.stamp = files_.stamp(file_);
  std::error_code ec;
  std::optional<std::string> text = read_whole_file(file_);
  if (!text) {
    disk.missing = !fs::exists(file_, ec) && !ec;  // a missing file is an empty store
    return disk;
  }
  disk.content_hash = std::hash<std::string_view>{}(*text);
  if (disk.content_hash == content_hash_) {
    disk.unchanged = true;
    return disk;
  }
  if (json_nesting_depth(*text) > kMaxNesting) return disk;
  json parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object()) disk.object = std::move(parsed);
  return disk;
}

std::vector<std::string> JsonStore::take_in_locked(DiskRead disk) {
  stamp_ = disk.stamp;
  if (disk.unchanged) return {};
  content_hash_ = disk.missing ? std::nullopt : std::optional(disk.content_hash);
  if (!disk.object && !disk.missing) {
    // Unreadable now: keep what this process has; the next save keeps that file aside first.
    backup_pending_ = true;
    return {};
  }
  backup_pending_ = false;
  const json on_disk = disk.object ? std::move(*disk.object) : json::object();
  std::vector<std::string> changed;
  for (const auto& [key, value] : on_disk.items()) {
    if (unwritten_keys_.contains(key)) continue;
    auto here = data_.find(key);
    if (here != data_.end() && *here == value) continue;
    data_[key] = value;
    changed.push_back(key);
  }
  for (auto it = data_.begin(); it != data_.end();) {
    if (on_disk.contains(it.key()) || unwritten_keys_.contains(it.key())) {
      ++it;
    } else {
      changed.push_back(it.key());  // removed by another process
      it = data_.erase(it);
    }
  }
  return changed;
}

void JsonStore::mark_changed_locked(std::string_view key) {
  unwritten_keys_.emplace(key);
  dirty_ = true;
  last_change_ = std::chrono::steady_clock::now();
}

std::optional<json> JsonStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  return *it;
}

void JsonStore::set(std::string_view key, json value) {
  {
    std::lock_guard lock(mutex_);
    data_[std::string(key)] = std::move(value);
    mark_changed_locked(key);
  }
  changed_.notify_all();
}

bool JsonStore::erase(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    if (data_.erase(std::string(key)) == 0) return false;
    mark_changed_locked(key);
  }
  changed_.notify_all();
  return true;
}

void JsonStore::on_outside_change(OutsideChangeHandler handler) {
  std::lock_guard lock(tell_mutex_);
  on_outside_change_ = std::move(handler);
}

void JsonStore::tell(const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  // Held during the call: once a new handler is set, the old one is never called again.
  std::lock_guard lock(tell_mutex_);
  if (on_outside_change_) on_outside_change_(keys);
}

void JsonStore::take_file_lock() {
  if (file_lock_depth_++ > 0) return;
  // The lock file lives beside the store: before the very first save its folder is made first
  // (the save would make it anyway). Trying the lock and making the folder only after a failure
  // would let a second process, finding the folder just made by the first, go on unlocked.
  const fs::path folder = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) files_.ensure_directory(folder, /*owner_only=*/true);
  // Without the lock (a holder stuck for seconds) the work goes on: losing a concurrent change is
  // better than never saving.
  file_lock_ = files_.lock_exclusive(lock_file_, kLockPatience).lock;
}

void JsonStore::release_file_lock() {
  if (--file_lock_depth_ == 0) file_lock_.reset();
}

StoreUpdate JsonStore::lock_for_update() {
  std::unique_lock in_process(update_mutex_);
  take_file_lock();
  DiskRead disk = read_disk();
  std::vector<std::string> changed;
  {
    std::lock_guard lock(mutex_);
    changed = take_in_locked(std::move(disk));
  }
  tell(changed);
  return StoreUpdate(*this, std::move(in_process));
}

StoreSaveResult JsonStore::save() {
  std::unique_lock in_process(update_mutex_);
  take_file_lock();
  // Another process may have written since this one last read: write this process's changes on
  // top of that, never a stale copy of the other keys.
  DiskRead disk = read_disk();
  std::vector<std::string> changed;
  StoreSaveResult result;
  {
    std::lock_guard lock(mutex_);
    changed = take_in_locked(std::move(disk));
    result = write_locked();
  }
  release_file_lock();
  tell(changed);
  return result;
}

StoreSaveResult JsonStore::write_locked() {
  if (backup_pending_) {
    // Keep the user's unreadable file instead of silently replacing it.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    fs::path backup = file_;
    backup += ".corrupt-" + std::to_string(seconds);
    std::error_code ec;
    fs::rename(file_, backup, ec);
    if (ec && fs::exists(file_)) {
      return {false, "cannot keep a copy of the unreadable file " + file_.string() + ": " + ec.message()};
    }
    // The copy may hold keys: private, whatever mode a hand-edited file had.
    fs::permissions(backup, fs::perms::owner_read | fs::perms::owner_write, ec);
    backup_pending_ = false;
  }
  const std::string text = dump_store(data_);
  FileResult written = files_.replace_atomically(file_, text, /*owner_only=*/true);
  if (!written.ok) return {false, written.error};
  content_hash_ = std::hash<std::string_view>{}(text);
  unwritten_keys_.clear();
  dirty_ = false;
  stamp_ = files_.stamp(file_);
  return {};
}

void JsonStore::look_for_outside_changes() {
  // An update or a save under way takes the changes in itself.
  std::unique_lock in_process(update_mutex_, std::try_to_lock);
  if (!in_process) return;
  const std::optional<FileStamp> now = files_.stamp(file_);
  {
    std::lock_guard lock(mutex_);
    if (now == stamp_) return;
  }
  DiskRead disk = read_disk();
  std::vector<std::string> changed;
  {
    std::lock_guard lock(mutex_);
    changed = take_in_locked(std::move(disk));
  }
  tell(changed);
}

void JsonStore::autosave_loop() {
  using Clock = std::chrono::steady_clock;
  const bool watching = watch_interval_ > std::chrono::milliseconds::zero();
  Clock::time_point next_look = watching ? Clock::now() + watch_interval_ : Clock::time_point::max();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // A burst of changes is saved once no change has arrived for the whole delay.
    const Clock::time_point save_due = dirty_ ? last_change_ + autosave_delay_ : Clock::time_point::max();
    const Clock::time_point wake = std::min(save_due, next_look);
    if (wake == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, wake);
    }
    if (stopping_) break;
    const Clock::time_point now = Clock::now();
    if (dirty_ && now >= last_change_ + autosave_delay_) {
      const auto burst = last_change_;
      lock.unlock();
      const StoreSaveResult saved = save();
      lock.lock();
      // One attempt per burst of changes: a failing disk must not turn into a busy loop.
      if (!saved.ok && last_change_ == burst) dirty_ = false;
    } else if (now >= next_look) {
      lock.unlock();
      look_for_outside_changes();
      lock.lock();
      next_look = Clock::now() + watch_interval_;
    }
  }
  const bool unwritten = !unwritten_keys_.empty() || dirty_;
  lock.unlock();
  if (unwritten) save();  // nothing set before exit is lost
}

std::variant<std::shared_ptr<JsonStore>, std::string> StoreRegistry::open(const std::string& relative_name) {
  std::optional<fs::path> dir = paths_.config_dir();
  if (!dir) return std::string("the per-user configuration folder cannot be resolved");
  fs::path file = *dir / relative_name;
  std::lock_guard lock(mutex_);
  auto& slot = open_[file];
  if (!slot) {
    slot = std::make_shared<JsonStore>(files_, file, autosave_delay_, watch_interval_);
    tell_store(*slot, file.filename().string());
  }
  return slot;
}

void StoreRegistry::on_outside_change(
    std::function<void(const std::string&, const std::vector<std::string>&)> handler) {
  std::lock_guard lock(mutex_);
  on_outside_change_ = std::move(handler);
  for (auto& [file, store] : open_) tell_store(*store, file.filename().string());
}

void StoreRegistry::tell_store(JsonStore& store, const std::string& name) {
  if (!on_outside_change_) {
    store.on_outside_change(nullptr);
    return;
  }
  store.on_outside_change(
      [handler = on_outside_change_, name](const std::vector<std::string>& keys) { handler(name, keys); });
}

}  // namespace wordloom
