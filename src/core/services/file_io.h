#pragma once
// The file system as the core uses it: whole-file replacement that never leaves a torn file,
// appends for the log, and plain reads and writes of files the user picked. Errors come back as
// text for the log or the user; no call throws.

#include <cstddef>
#include <filesystem>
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
