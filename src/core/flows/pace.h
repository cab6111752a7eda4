#pragma once
// The waits and the clock of the capture, hotkey and paste flows. The flows run as tasks on
// worker threads, so a wait is a plain sleep; tests swap in a virtual clock.

#include <chrono>

namespace wordloom {

class Pace {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Pace() = default;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  virtual Clock::time_point now() = 0;

  // Real sleeps on the monotonic clock.
  static Pace& real();
};

}  // namespace wordloom
