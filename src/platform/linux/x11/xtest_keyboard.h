#pragma once
// Simulated key events through the XTest extension, on a private X11 connection.

#include <memory>

#include "services/keyboard.h"

namespace wordloom::x11 {

// Nothing when no X display can be opened or it lacks XTest.
std::unique_ptr<Keyboard> open_xtest_keyboard();

}  // namespace wordloom::x11
