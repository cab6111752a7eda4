#pragma once
// The foreground window and the program it belongs to, asked of the system directly; and the
// system's reports of foreground changes, counted on a thread of their own.

#include <memory>

#include "services/foreground_window.h"

namespace wordloom::windows {

class Win32ForegroundWindow final : public ForegroundWindow {
 public:
  Win32ForegroundWindow();
  ~Win32ForegroundWindow() override;
  Win32ForegroundWindow(const Win32ForegroundWindow&) = delete;
  Win32ForegroundWindow& operator=(const Win32ForegroundWindow&) = delete;

  // `window_class` is the window's class name; Windows has no instance half (left "").
  // `window.handle` is the HWND.
  std::optional<ForegroundInfo> query() override;
  // Counts EVENT_SYSTEM_FOREGROUND; nullptr until the system has reported a first change, since
  // some systems never report one (wine), and a count that never moves would hold every wait to
  // its limit.
  const EventCount* focus_changes() override;
  // IsWindow: false once the window was destroyed.
  bool window_exists(std::uint64_t handle) override;

 private:
  class ForegroundWatch;
  std::unique_ptr<ForegroundWatch> watch_;
};

}  // namespace wordloom::windows
