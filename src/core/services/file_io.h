#pragma once
// The file system as the core uses it: whole-file replacement that never leaves a torn file,
// appends for the log, and plain reads and writes of files the user picked. Errors come back as
// text for the log or the user; no call throws.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wordloom {

struct FileResult {
  bool ok = true;
  std::string error;  // why it failed, when !ok
};

struct FileRead {
  bool ok = true;
  std::string content;  // when ok
  std::string error;    // when !ok
};

// What changes whenever a file is replaced or written: which file it is, its size and its
// modification time. Equal stamps mean "very likely unchanged"; a reader that must not miss a change
// reads the file itself.
struct FileStamp {
  std::uint64_t identity = 0;  // the file's number on its volume (a replacement is a new file)
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the system's own unit
  bool operator==(const FileStamp&) const = default;
};

// An advisory lock held across processes until this object is destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

struct FileLockResult {
  std::unique_ptr<FileLock> lock;  // empty when the lock could not be taken
  std::string error;
};

class FileIo {
 public:
  virtual ~FileIo() = default;

  // Creates `dir` and its missing parents; with `owner_only` a folder created here is private to
  // the user.
  virtual FileResult ensure_directory(const std::filesystem::path& dir, bool owner_only) = 0;

  // Writes `content` to a temporary file beside `target`, flushes it to disk and renames it over
  // `target`, so readers see the old or the new content, never a mix. With `owner_only` the file is
  // private to the user (and a folder created on the way too).
  virtual FileResult replace_atomically(const std::filesystem::path& target, std::string_view content,
                                        bool owner_only) = 0;

  // Creates or truncates `path` with the user's default permissions (a file the user chose).
  // The error is the system's description alone.
  virtual FileResult write(const std::filesystem::path& path, std::string_view content) = 0;

  // Appends `content` in one write to a private file, creating it when missing.
  virtual FileResult append(const std::filesystem::path& path, std::string_view content) = 0;

  // Creates a private file holding `content` only when none exists; an existing file is left as
  // it is and counts as success.
  virtual FileResult create_new(const std::filesystem::path& path, std::string_view content) = 0;

  // Removes the temporary files a replace_atomically of `target` left beside it in a process that
  // no longer runs (killed between writing and renaming); they may hold what `target` holds.
  virtual void remove_stale_temporaries(const std::filesystem::path& target) = 0;

  // Takes the exclusive lock on `lock_file` (created private and empty when missing), waiting up
  // to `patience` for another process that holds it. Every process that takes the same lock file
  // waits for the others; a lock ends with its holder, also when the holder is killed.
  virtual FileLockResult lock_exclusive(const std::filesystem::path& lock_file,
                                        std::chrono::milliseconds patience) = 0;

  // The stamp of `path`; nothing when it does not exist or cannot be examined.
  virtual std::optional<FileStamp> stamp(const std::filesystem::path& path) = 0;

  // The whole file. A file longer than `limit` bytes is not read to its end: `error` is
  // `too_large_error` then. Other errors are the system's description alone.
  virtual FileRead read(const std::filesystem::path& path, std::size_t limit,
                        const std::string& too_large_error) = 0;
};

// The id of the process that made `candidate`, when it is one of replace_atomically's temporary
// files for `target` ("<target's name>.tmp-<process id>-<counter>"); nothing otherwise.
std::optional<unsigned long> temporary_file_process(const std::filesystem::path& candidate,
                                                    const std::filesystem::path& target);

}  // namespace wordloom
