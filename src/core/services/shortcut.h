#pragma once
// The global shortcut service: one registered hotkey at a time.

#include <functional>
#include <mutex>
#include <string>

namespace wordloom {

struct ShortcutResult {
  bool ok = true;
  std::string error;  // why registration failed, for the log
};

class Shortcut {
 public:
  virtual ~Shortcut() = default;
  // Replaces the registered global shortcut with `hotkey` (an empty text registers nothing).
  virtual ShortcutResult replace(const std::string& hotkey) = 0;

  // What a press of the registered hotkey does (the application shell sets it once). Presses
  // and auto-repeats of a held hotkey count once; releases do not count.
  void set_press_handler(std::function<void()> handler) {
    std::lock_guard lock(handler_mutex_);
    on_press_ = std::move(handler);
  }

 protected:
  // Implementations call this for each press, from any thread.
  void notify_pressed() {
    std::function<void()> handler;
    {
      std::lock_guard lock(handler_mutex_);
      handler = on_press_;
    }
    if (handler) handler();
  }

 private:
  std::mutex handler_mutex_;
  std::function<void()> on_press_;
};

}  // namespace wordloom
