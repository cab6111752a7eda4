#pragma once
// The two windows as every platform builds them: titles and sizes in logical pixels.

#include <optional>

#include "services/window_shell.h"

namespace wordloom::shell {

struct WindowSpec {
  const char* title;
  Size size;  // the size it opens with
  Size min_size;
  std::optional<Size> max_size;  // none: as large as the user likes
};

inline constexpr WindowSpec kFloatingWindow{"Wordloom", {360, 420}, {300, 400}, Size{800, 1000}};
inline constexpr WindowSpec kSettingsWindow{"Wordloom Settings", {700, 620}, {500, 450}, std::nullopt};

// The floating card's corner radius, for the window shape where nothing composites.
inline constexpr int kFloatingCornerRadius = 12;

}  // namespace wordloom::shell
