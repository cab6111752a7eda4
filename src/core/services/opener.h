#pragma once
// Hands a URL or a file to the system's default handler.

#include <filesystem>
#include <optional>
#include <string>

namespace wordloom {

// Why the system could not open an address, in the system's words; nothing when it did.
using OpenFailure = std::optional<std::string>;

class Opener {
 public:
  virtual ~Opener() = default;
  // Nothing once a handler was started for the address. A handler that starts and fails later
  // is the handler's to report: the system tells only whether one could be started.
  virtual OpenFailure open_url(const std::string& url) = 0;
  virtual bool open_path(const std::filesystem::path& path) = 0;
};

}  // namespace wordloom
