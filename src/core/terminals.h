#pragma once
// Terminal emulators: Ctrl+C interrupts their running program and Ctrl+V does not paste, so
// Wordloom copies and pastes there with Ctrl+Shift+C and Ctrl+Shift+V instead.

#include <string_view>

#include "platform/foreground_window.h"

namespace wordloom {

// Whether a class-hint name (instance or class, any case) belongs to a known terminal emulator.
bool is_terminal_class(std::string_view name);

// Whether the focused window is a terminal, by either half of its class hint.
bool is_terminal(const ForegroundInfo& info);

}  // namespace wordloom
