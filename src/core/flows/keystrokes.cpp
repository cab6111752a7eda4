#include "flows/keystrokes.h"

#include <algorithm>
#include <vector>

namespace wordloom {

namespace {

// A simulator session: remembers the keys it pressed and lets go of them when discarded.
class KeySession {
 public:
  explicit KeySession(Keyboard& keyboard) : keyboard_(keyboard) {}
  ~KeySession() {
    for (auto key = held_.rbegin(); key != held_.rend(); ++key) keyboard_.send(*key, KeyDirection::Release);
  }
  KeySession(const KeySession&) = delete;
  KeySession& operator=(const KeySession&) = delete;

  // A press reported as failed may still have reached the system, so the key counts as held
  // whatever the answer; a key whose release failed stays held and is let go again at the end.
  bool send(Key key, KeyDirection direction) {
    if (direction == KeyDirection::Press) held_.push_back(key);
    const bool sent = keyboard_.send(key, direction);
    if (sent && direction == KeyDirection::Release) std::erase(held_, key);
    return sent;
  }

 private:
  Keyboard& keyboard_;
  std::vector<Key> held_;
};

}  // namespace

bool wait_for_keys_released(Keyboard& keyboard, Pace& pace) {
  const auto deadline = pace.now() + kKeyReleaseLimit;
  while (keyboard.any_key_down()) {
    if (pace.now() >= deadline) {
      keyboard.release_modifiers();
      return false;
    }
    pace.sleep(kKeyReleasePoll);
  }
  return true;
}

bool send_chord(Keyboard& keyboard, Chord chord, KeyTarget target) {
  std::vector<Key> modifiers{Key::Control};
  if (target == KeyTarget::Terminal) modifiers.push_back(Key::Shift);
  const Key letter = chord == Chord::Copy ? Key::C : Key::V;

  KeySession session(keyboard);
  for (Key modifier : modifiers)
    if (!session.send(modifier, KeyDirection::Press)) return false;
  if (!session.send(letter, KeyDirection::Click)) return false;
  for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
    if (!session.send(*modifier, KeyDirection::Release)) return false;
  return true;
}

}  // namespace wordloom
