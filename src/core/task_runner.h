#pragma once
// Runs tasks off the calling thread. The pool grows when every worker is busy (bodies may
// sleep or wait for a dialog) and idle workers retire, so a slow task never starves others.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wordloom {

class TaskRunner {
 public:
  explicit TaskRunner(std::size_t max_workers = 64);
  ~TaskRunner();  // finishes queued tasks, then joins the workers
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  void post(std::function<void()> task);

 private:
  void worker_loop();

  const std::size_t max_workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<std::function<void()>> queue_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace wordloom
