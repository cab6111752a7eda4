#pragma once
// Terminal emulators on X11, told apart by the class hint of their windows.

#include <string_view>

#include "services/foreground_window.h"

namespace wordloom::x11 {

// Whether a class-hint name (instance or class, any case) belongs to a known terminal emulator.
bool is_terminal_class(std::string_view name);

// Whether the focused window is a terminal, by either half of its class hint.
bool is_terminal(const ForegroundInfo& info);

}  // namespace wordloom::x11
