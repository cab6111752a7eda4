#pragma once
// The waits and the clock of the capture, hotkey and paste flows. The flows run as tasks on
// worker threads, so a wait is a plain sleep or a bounded wait for an event; tests swap in a
// virtual clock.

#include <chrono>
#include <cstdint>

#include "event_count.h"

namespace wordloom {

class Pace {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Pace() = default;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  virtual Clock::time_point now() = 0;
  // Waits, up to `limit`, until `events` is past `count`; false at the limit.
  virtual bool wait_past(const EventCount& events, std::uint64_t count, std::chrono::milliseconds limit) = 0;

  // Real sleeps and waits on the monotonic clock.
  static Pace& real();
};

}  // namespace wordloom
