#include "task_runner.h"

#include <chrono>

namespace wordloom {

namespace {
constexpr auto kIdleRetirement = std::chrono::seconds(30);
}

TaskRunner::TaskRunner(std::size_t max_workers) : max_workers_(max_workers == 0 ? 1 : max_workers) {}

TaskRunner::~TaskRunner() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  std::unique_lock lock(mutex_);
  drained_.wait(lock, [this] { return workers_ == 0; });
}

void TaskRunner::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size() || workers_ >= max_workers_) {
    wake_.notify_one();
    return;
  }
  ++workers_;
  // Detached: a retiring worker frees its thread at once; the destructor waits for the count.
  std::thread([this] { worker_loop(); }).detach();
}

void TaskRunner::worker_loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      bool woke = wake_.wait_for(lock, kIdleRetirement, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke) break;  // idle too long: retire
      continue;
    }
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task must never take the worker down; command tasks report their own failures.
    }
    lock.lock();
  }
  if (--workers_ == 0) drained_.notify_all();
}

}  // namespace wordloom
