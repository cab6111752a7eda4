#pragma once
// The debug log "wordloom.log": one time-stamped line per call, always on, never failing
// towards its caller. Lines from concurrent writers never interleave. Control characters in a
// message are written escaped, so no value (a window title, an error text) can start a line of its
// own. Past kMaxLogBytes the file becomes "wordloom.log.1" (replacing the one before) and a new one
// starts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/file_io.h"
#include "services/paths.h"

namespace wordloom {

inline constexpr const char* kLogFileName = "wordloom.log";
inline constexpr const char* kPreviousLogSuffix = ".1";
inline constexpr std::uintmax_t kMaxLogBytes = 2 * 1024 * 1024;

class DebugLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  DebugLog(
      Paths& paths, FileIo& files, Clock clock = [] { return std::chrono::system_clock::now(); },
      std::uintmax_t max_bytes = kMaxLogBytes)
      : paths_(paths), files_(files), clock_(std::move(clock)), max_bytes_(max_bytes) {}

  // Appends "[seconds] message\n".
  void write(std::string_view message);
  // Full path of the log file, resolved anew each time; nothing when the folder is unknown.
  std::optional<std::filesystem::path> file_path();
  // Creates the file with its header when it does not exist yet; returns the path (or nothing).
  std::optional<std::filesystem::path> ensure_file_with_header(std::string_view version);

  // "[seconds] " prefix for `now` (0 before 1970).
  static std::string timestamp(std::chrono::system_clock::time_point now);
  // `message` with line breaks, tabs and other control characters as "\n", "\r", "\t", "\xNN".
  static std::string escaped(std::string_view message);

 private:
  Paths& paths_;
  FileIo& files_;
  Clock clock_;
  const std::uintmax_t max_bytes_;
  std::mutex write_mutex_;
};

}  // namespace wordloom
