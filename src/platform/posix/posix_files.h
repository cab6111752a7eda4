#pragma once
// The file system through POSIX calls: atomic replacement with fsync of the file and its folder,
// private modes (0600 files, 0700 folders), and write loops that survive interrupted calls.

#include "services/file_io.h"

namespace wordloom::posix {

class PosixFiles final : public FileIo {
 public:
  FileResult ensure_directory(const std::filesystem::path& dir, bool owner_only) override;
  FileResult replace_atomically(const std::filesystem::path& target, std::string_view content,
                                bool owner_only) override;
  FileResult write(const std::filesystem::path& path, std::string_view content) override;
  FileResult append(const std::filesystem::path& path, std::string_view content) override;
  FileResult create_new(const std::filesystem::path& path, std::string_view content) override;
  void remove_stale_temporaries(const std::filesystem::path& target) override;
  FileLockResult lock_exclusive(const std::filesystem::path& lock_file,
                                std::chrono::milliseconds patience) override;
  std::optional<FileStamp> stamp(const std::filesystem::path& path) override;
  FileRead read(const std::filesystem::path& path, std::size_t limit,
                const std::string& too_large_error) override;
};

}  // namespace wordloom::posix
