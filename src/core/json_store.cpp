#include "json_store.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

namespace wordloom {
namespace fs = std::filesystem;

namespace {

// Far deeper than any settings file; shallow enough that writing it back cannot exhaust the stack.
constexpr std::size_t kMaxNesting = 512;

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

std::size_t json_nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

JsonStore::JsonStore(FileIo& files, fs::path file, std::chrono::milliseconds autosave_delay)
    : files_(files), file_(std::move(file)), autosave_delay_(autosave_delay) {
  // A save killed before its rename leaves a temporary copy that nothing else would ever remove.
  files_.remove_stale_temporaries(file_);
  load();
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

void JsonStore::load() {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;  // a missing file is an empty store

  std::optional<std::string> text = read_whole_file(file_);
  bool ok = false;
  if (text && json_nesting_depth(*text) <= kMaxNesting) {
    json parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
      data_ = std::move(parsed);
      ok = true;
    }
  }
  if (!ok) {
    unreadable_ = true;
    backup_pending_ = true;
  }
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
    dirty_ = true;
    last_change_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

bool JsonStore::erase(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    if (data_.erase(std::string(key)) == 0) return false;
    dirty_ = true;
    last_change_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
  return true;
}

StoreSaveResult JsonStore::save() {
  std::unique_lock lock(mutex_);
  return save_locked(lock);
}

StoreSaveResult JsonStore::save_locked(std::unique_lock<std::mutex>&) {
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
  FileResult written = files_.replace_atomically(file_, dump_store(data_), /*owner_only=*/true);
  if (!written.ok) return {false, written.error};
  dirty_ = false;
  return {};
}

void JsonStore::autosave_loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return dirty_ || stopping_; });
    // Wait until no change has arrived for the whole delay.
    while (dirty_ && !stopping_) {
      auto due = last_change_ + autosave_delay_;
      if (std::chrono::steady_clock::now() >= due) break;
      changed_.wait_until(lock, due);
    }
    if (stopping_) break;
    // One attempt per burst of changes: a failing disk must not turn into a busy loop.
    if (dirty_) {
      save_locked(lock);
      dirty_ = false;
    }
  }
  if (dirty_) save_locked(lock);  // nothing set before exit is lost
}

std::variant<std::shared_ptr<JsonStore>, std::string> StoreRegistry::open(const std::string& relative_name) {
  std::optional<fs::path> dir = paths_.config_dir();
  if (!dir) return std::string("the per-user configuration folder cannot be resolved");
  fs::path file = *dir / relative_name;
  std::lock_guard lock(mutex_);
  auto& slot = open_[file];
  if (!slot) slot = std::make_shared<JsonStore>(files_, file, autosave_delay_);
  return slot;
}

}  // namespace wordloom
