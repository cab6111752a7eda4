#pragma once
// Per-user folders after the XDG base directory rules:
//   settings  $XDG_CONFIG_HOME/<app id>   (default ~/.config/<app id>)
//   log       $XDG_STATE_HOME/<app id>/logs (default ~/.local/state/<app id>/logs)

#include <string>

#include "services/paths.h"

namespace wordloom::posix {

// $XDG_CONFIG_HOME, else ~/.config; nothing when neither is an absolute path.
std::optional<std::filesystem::path> xdg_config_home();

class XdgPaths final : public Paths {
 public:
  explicit XdgPaths(std::string app_id) : app_id_(std::move(app_id)) {}
  std::optional<std::filesystem::path> config_dir() override;
  std::optional<std::filesystem::path> log_dir() override;

 private:
  std::string app_id_;
};

}  // namespace wordloom::posix
