#pragma once
// Simulated key events through SendInput, to whichever window has the keyboard focus.

#include <mutex>

#include "services/keyboard.h"

namespace wordloom::windows {

class SendInputKeyboard final : public Keyboard {
 public:
  bool any_key_down() override;
  void release_modifiers() override;
  // False when the system took fewer events than given: among others when the focused window
  // runs elevated and Windows keeps a program without elevation from sending it input.
  bool send(Key key, KeyDirection direction) override;

 private:
  std::mutex mutex_;
};

}  // namespace wordloom::windows
