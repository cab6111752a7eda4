#pragma once
// Helpers for the capture, hotkey and paste flow tests: a virtual clock, the debug log's
// messages without time stamps, and a fake application that copies its selection.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flows/pace.h"
#include "test_app.h"

namespace wordloom::testing {

// Time passes only when the flow sleeps; every sleep is recorded.
class VirtualPace final : public Pace {
 public:
  void sleep(std::chrono::milliseconds duration) override {
    now_ += duration;
    sleeps.push_back(duration);
    if (on_sleep) on_sleep();
  }
  Clock::time_point now() override { return now_; }
  // Virtual time passes a millisecond at a time until the event or the limit.
  bool wait_past(const EventCount& events, std::uint64_t count, std::chrono::milliseconds limit) override {
    std::chrono::milliseconds waited{0};
    for (;;) {
      if (events.value() > count || waited >= limit) break;
      now_ += std::chrono::milliseconds(1);
      ++waited;
      if (on_sleep) on_sleep();
    }
    waits.push_back(waited);
    return events.value() > count;
  }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
  }

  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::chrono::milliseconds> waits;  // how long each wait for an event lasted
  std::function<void()> on_sleep;                // after every sleep and every virtual millisecond

 private:
  Clock::time_point start_{std::chrono::hours(1)};
  Clock::time_point now_{start_};
};

// The messages of the debug log, in order, without their "[seconds] " prefix.
inline std::vector<std::string> log_messages(TestApp& t) {
  std::vector<std::string> messages;
  std::istringstream lines(read_file(t.log_file()));
  for (std::string line; std::getline(lines, line);) {
    const auto end = line.find("] ");
    messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
  }
  return messages;
}

inline std::string sentinel_in(const std::string& message) {
  const auto at = message.find("__wdlm_");
  return at == std::string::npos ? "" : message.substr(at, 39);
}

// An application with a selection: when it receives the copy letter it puts `selection` on the
// clipboard, `delay` of virtual time later (0: at once).
struct FakeApplication {
  FakeApplication(TestApp& t, VirtualPace& pace, std::string selection,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0))
      : t(t), selection(std::move(selection)) {
    t.keyboard.on_send = [this, &pace, delay](Key key, KeyDirection) {
      if (key != Key::C) return;
      copies++;
      if (delay.count() == 0)
        copy();
      else
        copy_at = pace.now() + delay;
    };
    pace.on_sleep = [this, &pace] {
      if (copy_at && pace.now() >= *copy_at) {
        copy_at.reset();
        copy();
      }
    };
  }
  void copy() { t.clipboard.put_from_elsewhere({{fake::Clipboard::kText, selection}}); }

  TestApp& t;
  std::string selection;
  int copies = 0;
  std::optional<Pace::Clock::time_point> copy_at;
};

inline std::vector<fake::KeyEvent> copy_keys() {
  return {{Key::Control, KeyDirection::Press},
          {Key::C, KeyDirection::Click},
          {Key::Control, KeyDirection::Release}};
}

}  // namespace wordloom::testing
