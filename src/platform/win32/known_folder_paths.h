#pragma once
// Per-user folders from the system's known folders:
//   settings  <roaming application data>\<app id>        (travels with a roaming profile)
//   log       <local application data>\<app id>\logs     (stays on this machine)

#include <string>

#include "services/paths.h"

namespace wordloom::win32 {

class KnownFolderPaths final : public Paths {
 public:
  explicit KnownFolderPaths(std::string app_id) : app_id_(std::move(app_id)) {}
  std::optional<std::filesystem::path> config_dir() override;
  std::optional<std::filesystem::path> log_dir() override;

 private:
  std::string app_id_;
};

}  // namespace wordloom::win32
