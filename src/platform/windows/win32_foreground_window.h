#pragma once
// The foreground window and the program it belongs to, asked of the system directly.

#include "services/foreground_window.h"

namespace wordloom::windows {

class Win32ForegroundWindow final : public ForegroundWindow {
 public:
  // `window_class` is the window's class name; Windows has no instance half (left "").
  std::optional<ForegroundInfo> query() override;
};

}  // namespace wordloom::windows
