#pragma once
// The window that has the keyboard focus in the desktop session.

#include <optional>
#include <string>

namespace wordloom {

struct TargetWindow {
  std::string title;  // at most 255 characters
  std::string pid;    // decimal text, "" when unknown
  std::string path;   // executable path, "" when unknown
  bool operator==(const TargetWindow&) const = default;
};

struct ForegroundInfo {
  TargetWindow window;
  // The two halves of the window's class hint, "" when unknown; they tell terminals apart.
  std::string window_instance;
  std::string window_class;
};

class ForegroundWindow {
 public:
  virtual ~ForegroundWindow() = default;
  // Nothing when no window has the focus or the session cannot be asked.
  virtual std::optional<ForegroundInfo> query() = 0;
};

}  // namespace wordloom
