#pragma once
// The two windows as every platform builds them: titles and sizes in logical pixels.

#include "services/window_shell.h"

namespace wordloom::shell {

inline constexpr const char* kFloatingTitle = "Wordloom";
inline constexpr Size kFloatingSize{360, 420};
inline constexpr Size kFloatingMinSize{300, 400};
inline constexpr Size kFloatingMaxSize{800, 1000};
// The floating card's corner radius, for the window shape where nothing composites.
inline constexpr int kFloatingCornerRadius = 12;

inline constexpr const char* kSettingsTitle = "Wordloom Settings";
inline constexpr Size kSettingsSize{700, 620};
inline constexpr Size kSettingsMinSize{500, 450};

}  // namespace wordloom::shell
