#pragma once
// Simulated keyboard input sent to the focused window, one key event at a time. The core builds
// chords from these events (see flows/keystrokes.h) so that their order and the release of held
// keys after a failure do not depend on the platform.

namespace wordloom {

enum class Key { Control, Shift, C, V };

enum class KeyDirection {
  Press,
  Release,
  Click  // press, then release
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether any key is down right now, the user's own keys included.
  virtual bool any_key_down() = 0;
  // Lets go of the modifier keys (Shift, Control, Alt, Super, AltGr) that are still down; lock keys stay.
  virtual void release_modifiers() = 0;
  // Sends one key event; false when it could not be sent.
  virtual bool send(Key key, KeyDirection direction) = 0;
};

}  // namespace wordloom
