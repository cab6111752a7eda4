#pragma once
// The simulated copy and paste chords, built from single key events.

#include <chrono>

#include "flows/pace.h"
#include "services/keyboard.h"

namespace wordloom {

enum class Chord { Copy, Paste };

// Where the chord goes: terminals copy and paste with Shift added (see terminals.h).
enum class KeyTarget { Application, Terminal };

inline constexpr std::chrono::milliseconds kKeyReleaseLimit{1000};
inline constexpr std::chrono::milliseconds kKeyReleasePoll{10};

// While the hotkey's own keys are down the shortcut's grab swallows simulated keys, and a held
// Shift would turn Ctrl+C into Ctrl+Shift+C. Waits until no key is down, at most
// kKeyReleaseLimit; after that lets go of the modifiers still down. False when it had to.
bool wait_for_keys_released(Keyboard& keyboard, Pace& pace);

// Control (and Shift for a terminal) down, the letter clicked, the modifiers up again, with no
// wait in between. The first failed event ends the chord; every key pressed (even by a press
// reported as failed) and not released is released before returning, so a failure never leaves
// Control held. False when an event failed.
bool send_chord(Keyboard& keyboard, Chord chord, KeyTarget target);

}  // namespace wordloom
