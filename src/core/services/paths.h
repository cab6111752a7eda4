#pragma once
// Per-user folders of the application. An empty optional means the folder cannot be resolved.

#include <filesystem>
#include <optional>

namespace wordloom {

class Paths {
 public:
  virtual ~Paths() = default;
  // Where the settings store lives (created on first write).
  virtual std::optional<std::filesystem::path> config_dir() = 0;
  // Where the debug log lives.
  virtual std::optional<std::filesystem::path> log_dir() = 0;
};

}  // namespace wordloom
