#pragma once
// The window that has the keyboard focus in the desktop session.

#include <optional>
#include <string>

namespace wordloom {

struct TargetWindow {
  std::string title;
  std::string pid;   // decimal text, "" when unknown
  std::string path;  // executable path, "" when unknown
  bool operator==(const TargetWindow&) const = default;
};

struct ForegroundInfo {
  TargetWindow window;
  std::string window_class;  // WM_CLASS class name (tells terminals apart), "" when unknown
};

class ForegroundWindow {
 public:
  virtual ~ForegroundWindow() = default;
  virtual std::optional<ForegroundInfo> query() = 0;
};

}  // namespace wordloom
