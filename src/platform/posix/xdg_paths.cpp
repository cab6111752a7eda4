/*
 * Works out the settings and log folders from environment variables, read afresh on each call;
 * when base_dir finds no absolute base, the empty result passes straight up to the caller.
 */
#include "xdg_paths.h"

#include <cstdlib>

namespace wordloom::posix {
namespace fs = std::filesystem;

namespace {

// $variable when it is an absolute path (relative values are invalid and ignored), else $HOME/fallback.
std::optional<fs::path> base_dir(const char* variable, const char* home_fallback) {
  // An empty or relative value falls through to HOME: XDG_CONFIG_HOME=conf with HOME=/home/u gives
  // /home/u/.config.
  if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute())
    return fs::path(value);
  if (const char* home = std::getenv("HOME"); home && *home && fs::path(home).is_absolute())
    return fs::path(home) / home_fallback;
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> xdg_config_home() {
  return base_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<fs::path> XdgPaths::config_dir() {
  auto base = xdg_config_home();
  if (!base) return std::nullopt;
  return *base / app_id_;
}

std::optional<fs::path> XdgPaths::log_dir() {
  auto base = base_dir("XDG_STATE_HOME", ".local/state");
  if (!base) return std::nullopt;
  return *base / app_id_ / "logs";
}

}  // namespace wordloom::posix
