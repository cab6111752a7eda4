#pragma once
// Simulated keyboard input sent to the focused window.

#include <chrono>

namespace wordloom {

enum class Chord {
  Copy,          // Ctrl+C
  Paste,         // Ctrl+V
  TerminalCopy,  // Ctrl+Shift+C
  TerminalPaste  // Ctrl+Shift+V
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits (at most `limit`) until the user has let go of every key; afterwards releases any
  // modifier still down. Returns false when keys were still held at the limit.
  virtual bool wait_for_keys_released(std::chrono::milliseconds limit) = 0;
  // Presses and releases the chord; false when a key event could not be sent (modifiers are released anyway).
  virtual bool send(Chord chord) = 0;
};

}  // namespace wordloom
