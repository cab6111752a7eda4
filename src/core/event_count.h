#pragma once
// How many times something has happened on another thread (the clipboard changed hands, the
// focus moved, a page acknowledged an event), for a flow to wait on with a bound instead of
// sleeping a fixed time. Flows wait through their Pace, so tests can run on virtual time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace wordloom {

class EventCount {
 public:
  std::uint64_t value() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  void add() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }

  // Waits, up to `limit`, until the count is past `count`; false at the limit.
  bool wait_past(std::uint64_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ > count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t count_ = 0;
};

}  // namespace wordloom
