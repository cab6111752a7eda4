#pragma once
// Hands a URL or a file to the system's default handler.

#include <filesystem>
#include <string>

namespace wordloom {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual bool open_url(const std::string& url) = 0;
  virtual bool open_path(const std::filesystem::path& path) = 0;
};

}  // namespace wordloom
