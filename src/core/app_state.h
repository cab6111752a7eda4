#pragma once
// The one shared state object. Each changing member has its own lock, held only to copy or
// assign a value, never across a wait and never two at once.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "event_count.h"
#include "net/http_client.h"
#include "services/foreground_window.h"

namespace wordloom {

class AppState {
 public:
  explicit AppState(std::shared_ptr<HttpClient> net_client) : net_client_(std::move(net_client)) {}

  HttpClient& net_client() { return *net_client_; }

  TargetWindow target_window() const {
    std::lock_guard lock(target_mutex_);
    return target_;
  }
  void set_target_window(TargetWindow window) {
    std::lock_guard lock(target_mutex_);
    target_ = std::move(window);
  }

  // The settings tab asked for while no settings page listened yet; taking it clears it.
  void set_pending_settings_tab(std::optional<std::string> tab) {
    std::lock_guard lock(tab_mutex_);
    pending_settings_tab_ = std::move(tab);
  }
  std::optional<std::string> take_pending_settings_tab() {
    std::lock_guard lock(tab_mutex_);
    return std::exchange(pending_settings_tab_, std::nullopt);
  }

  // Counts the floating page's reports that it has rendered the text of a "show-floating".
  EventCount& floating_renders() { return floating_renders_; }

  // One selection capture at a time (each puts its own marker on the clipboard): true when this
  // call took the capture, false while another one runs. Use CaptureClaim.
  bool try_begin_capture() {
    bool idle = false;
    return is_capturing_.compare_exchange_strong(idle, true);
  }
  void end_capture() { is_capturing_.store(false); }
  bool is_capturing() const { return is_capturing_.load(); }

  // Whether the settings page holds changes it has not saved, as it last said.
  bool settings_unsaved() const { return settings_unsaved_.load(); }
  void set_settings_unsaved(bool value) { settings_unsaved_.store(value); }

 private:
  std::shared_ptr<HttpClient> net_client_;
  mutable std::mutex target_mutex_;
  TargetWindow target_;
  std::atomic<bool> is_capturing_{false};
  std::atomic<bool> settings_unsaved_{false};
  EventCount floating_renders_;
  std::mutex tab_mutex_;
  std::optional<std::string> pending_settings_tab_;
};

// Holds the capture from construction to destruction when it was free; false when another
// capture ran already (the caller then does nothing).
class CaptureClaim {
 public:
  explicit CaptureClaim(AppState& state) : state_(state), held_(state.try_begin_capture()) {}
  ~CaptureClaim() {
    if (held_) state_.end_capture();
  }
  CaptureClaim(const CaptureClaim&) = delete;
  CaptureClaim& operator=(const CaptureClaim&) = delete;
  explicit operator bool() const { return held_; }

 private:
  AppState& state_;
  const bool held_;
};

}  // namespace wordloom
