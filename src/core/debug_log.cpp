#include "debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace wordloom {
namespace fs = std::filesystem;

namespace {

long long unix_seconds(std::chrono::system_clock::time_point now) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<long long>(seconds);
}

// One write-everything call; retries interrupted writes, stops silently on any other error.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string DebugLog::timestamp(std::chrono::system_clock::time_point now) {
  return std::to_string(unix_seconds(now));
}

std::optional<fs::path> DebugLog::file_path() {
  auto dir = paths_.log_dir();
  if (!dir) return std::nullopt;
  return *dir / kLogFileName;
}

void DebugLog::write(std::string_view message) {
  try {
    auto path = file_path();
    if (!path) return;
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);

    std::string line = "[" + timestamp(clock_()) + "] ";
    line.append(message);
    line.push_back('\n');

    std::lock_guard lock(write_mutex_);
    int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    write_all(fd, line);
    ::close(fd);
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

std::optional<fs::path> DebugLog::ensure_file_with_header(std::string_view version) {
  auto path = file_path();
  if (!path) return std::nullopt;
  try {
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    std::lock_guard lock(write_mutex_);
    // O_EXCL: only a file that does not exist yet gets the header; an existing log stays as it is.
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::string header = "Wordloom Debug Log\n==================\nVersion: ";
      header.append(version);
      header += "\nTimestamp: " + timestamp(clock_()) +
                "\n\nThis file is created on first open.\nDetailed logs will be appended here as you use the "
                "app.\n";
      write_all(fd, header);
      ::close(fd);
    }
  } catch (...) {
  }
  return path;
}

}  // namespace wordloom
