#pragma once
// The file system through Win32 calls: atomic replacement (a flushed temporary file renamed over
// the target with MoveFileExW), retried for a short while when another program — a virus scanner,
// a search indexer, a backup tool — holds the file for a moment.
//
// Private files: the per-user application-data folders are readable by their owner only (and
// the system), and files created inside inherit that, so no explicit access list is set.

#include "services/file_io.h"

namespace wordloom::win32 {

class Win32Files final : public FileIo {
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

}  // namespace wordloom::win32
