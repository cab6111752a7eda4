/*
 * Backs the flows' waits with a real thread sleep, the steady clock and EventCount's own bounded
 * wait.
 */
#include "flows/pace.h"

#include <thread>

namespace wordloom {

namespace {
class RealPace final : public Pace {
 public:
  void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  Clock::time_point now() override { return Clock::now(); }
  bool wait_past(const EventCount& events, std::uint64_t count, std::chrono::milliseconds limit) override {
    return events.wait_past(count, limit);
  }
};
}  // namespace

Pace& Pace::real() {
  // Built on first use and shared by all callers; it holds no state.
  static RealPace pace;
  return pace;
}

}  // namespace wordloom
