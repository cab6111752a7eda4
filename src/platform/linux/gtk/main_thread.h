#pragma once
// Work for the GTK main thread. GTK and WebKit may only be touched there; every platform service
// that other threads call marshals through these helpers.

#include <functional>
#include <future>
#include <type_traits>

namespace wordloom::gtk {

// Records the calling thread as the main thread. Called once, before the event loop starts.
void mark_main_thread();
bool on_main_thread();

// Runs `work` on the main thread soon; runs it at once when already there.
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for its result. On the main thread it runs directly,
// so a call from a GTK handler never waits for itself.
template <class Work>
auto run_on_main(Work work) -> std::invoke_result_t<Work> {
  using Result = std::invoke_result_t<Work>;
  if (on_main_thread()) return work();
  std::promise<Result> done;
  auto answer = done.get_future();
  post_to_main([&] {
    if constexpr (std::is_void_v<Result>) {
      work();
      done.set_value();
    } else {
      done.set_value(work());
    }
  });
  return answer.get();
}

}  // namespace wordloom::gtk
