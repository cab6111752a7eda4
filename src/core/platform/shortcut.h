#pragma once
// The global shortcut service: one registered hotkey at a time.

#include <functional>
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
};

}  // namespace wordloom
