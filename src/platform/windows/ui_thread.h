#pragma once
// The UI thread: the one thread that runs the Win32 message loop and owns every window of
// Wordloom's shell (hotkey, tray, the second-launch listener). In the application it is the main
// thread. Other threads hand it work with post() or, when they need an answer, invoke().

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace wordloom::windows {

// What a window does with one message: a result when it handled it, nothing to let Windows'
// default handling run.
using MessageHandler = std::function<std::optional<LRESULT>(UINT message, WPARAM wparam, LPARAM lparam)>;

// A window of the calling thread that hands its messages to a handler. Message-only windows take
// posted and sent messages only; a hidden top-level window (never shown) also receives broadcasts
// and can own a popup menu. Create, use and destroy it on one thread.
class HandlerWindow {
 public:
  enum class Kind { MessageOnly, HiddenTopLevel };

  // `class_name` also lets other processes find a message-only window (FindWindowExW).
  // Throws std::runtime_error when the window cannot be created.
  HandlerWindow(Kind kind, const std::wstring& class_name, MessageHandler handler);
  ~HandlerWindow();
  HandlerWindow(const HandlerWindow&) = delete;
  HandlerWindow& operator=(const HandlerWindow&) = delete;

  HWND handle() const { return window_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  MessageHandler handler_;
  HWND window_ = nullptr;
};

// How long the services wait for the UI thread to take up their work before they give up: far
// more than it ever needs unless it hangs.
inline constexpr std::chrono::milliseconds kUiAnswerLimit{5000};

// What UiThread::invoke() hands back: the work's result, or std::monostate for work without one.
template <class Result>
using UiAnswer = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

class UiThread {
 public:
  // The calling thread becomes the UI thread: it must be the one that calls run().
  // Throws std::runtime_error when the thread's window cannot be created.
  UiThread();
  ~UiThread();  // on the UI thread
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Runs the message loop until quit(); returns quit()'s code. UI thread only.
  int run();
  // Ends run() soon (from another thread: once the work posted before has run). Any thread.
  void quit(int code = 0);
  bool is_current() const { return GetCurrentThreadId() == thread_id_; }

  // Runs `work` on the UI thread soon (in order of posting). Any thread, the UI thread included:
  // there it runs later, from the loop. False when the loop has ended and the work was dropped.
  // The work must not throw: nothing on the UI thread could handle it.
  bool post(std::function<void()> work);

  // Runs `work` on the UI thread and returns its result; directly when called there. Nothing when
  // the UI thread did not take the work up within `limit` (busy, or its loop ended): the work is
  // then dropped. Once the work has started, this waits for it to finish, since it may use the
  // caller's variables. Work handed over from another thread that throws counts as unanswered.
  template <class Work>
  auto invoke(Work work, std::chrono::milliseconds limit)
      -> std::optional<UiAnswer<std::invoke_result_t<Work>>>;

 private:
  struct Task {
    std::function<void()> run;
    std::function<void()> drop;  // tells a waiting caller that `run` will never happen
  };

  bool enqueue(Task task);
  void run_queued();
  void drop_queued();

  DWORD thread_id_;
  UINT run_queued_message_;
  std::unique_ptr<HandlerWindow> window_;
  std::mutex mutex_;
  std::deque<Task> queue_;
  bool wake_pending_ = false;  // a wake-up message is on its way to the window
  bool closed_ = false;
};

template <class Work>
auto UiThread::invoke(Work work, std::chrono::milliseconds limit)
    -> std::optional<UiAnswer<std::invoke_result_t<Work>>> {
  using Result = std::invoke_result_t<Work>;
  if (is_current()) {
    if constexpr (std::is_void_v<Result>) {
      work();
      return std::monostate{};
    } else {
      return work();
    }
  }

  enum class Phase { Queued, Running, Finished, Dropped };
  struct Call {
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Queued;
    std::optional<UiAnswer<Result>> answer;
  };
  auto call = std::make_shared<Call>();
  Task task;
  task.run = [call, &work] {
    {
      std::lock_guard lock(call->mutex);
      if (call->phase != Phase::Queued) return;  // the caller gave up: `work` is gone
      call->phase = Phase::Running;
    }
    std::optional<UiAnswer<Result>> answer;
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
        answer = std::monostate{};
      } else {
        answer = work();
      }
    } catch (...) {
      // Unanswered: an exception cannot leave a window procedure.
    }
    std::lock_guard lock(call->mutex);
    call->answer = std::move(answer);
    call->phase = Phase::Finished;
    call->changed.notify_all();
  };
  task.drop = [call] {
    std::lock_guard lock(call->mutex);
    call->phase = Phase::Dropped;
    call->changed.notify_all();
  };
  if (!enqueue(std::move(task))) return std::nullopt;

  std::unique_lock lock(call->mutex);
  call->changed.wait_for(lock, limit, [&] { return call->phase != Phase::Queued; });
  if (call->phase == Phase::Queued) call->phase = Phase::Dropped;  // too late now
  call->changed.wait(lock, [&] { return call->phase != Phase::Running; });
  return call->phase == Phase::Finished ? std::move(call->answer) : std::nullopt;
}

}  // namespace wordloom::windows
