#pragma once
// Writing a whole file so that readers see either the old or the new content, never a torn one.

#include <filesystem>
#include <string>
#include <string_view>

namespace wordloom {

struct FileWriteResult {
  bool ok = true;
  std::string error;
};

// Writes `content` to a temporary file in the same folder, flushes it to disk and renames it over
// `target`. With `owner_only` the file gets mode 0600 and a folder created on the way 0700.
FileWriteResult write_file_atomically(const std::filesystem::path& target, std::string_view content,
                                      bool owner_only);

// Creates `dir` and its missing parents; with `owner_only` the last folder is made private (0700).
bool ensure_directory(const std::filesystem::path& dir, bool owner_only, std::string* error = nullptr);

}  // namespace wordloom
