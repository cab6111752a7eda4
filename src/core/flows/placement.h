#pragma once
// Where the floating window opens: beside the cursor, on the monitor the window is on, all in
// physical pixels (the window shell converts for its toolkit and the monitor's scale factor).

#include "services/window_shell.h"

namespace wordloom {

inline constexpr int kCursorGap = 10;
// Used when the window's size cannot be read.
inline constexpr Size kAssumedFloatingSize{360, 420};

// Below and right of the cursor; flipped left of / above it when it would cross the monitor's
// right / bottom edge; never left of or above the monitor's top-left corner. There is no clamp
// at the right or bottom edge after flipping.
Point place_beside_cursor(Point cursor, Rect monitor, Size window);

}  // namespace wordloom
