/*
 * Turns a message into one escaped, time-stamped line and appends it to the log file, first
 * renaming a file that has reached its size limit. The path is resolved on each call and the size
 * is read from disk, so no log state is kept between calls. Writing a line and creating the headed
 * file take the same mutex, and an exception while doing either is swallowed.
 */
#include "debug_log.h"

namespace wordloom {
namespace fs = std::filesystem;

namespace {

long long unix_seconds(std::chrono::system_clock::time_point now) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<long long>(seconds);
}

}  // namespace

std::string DebugLog::timestamp(std::chrono::system_clock::time_point now) {
  return std::to_string(unix_seconds(now));
}

std::string DebugLog::escaped(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; 0x1b falls to the last
    // branch and becomes \x1b.
    if (byte >= 0x20 && byte != 0x7f) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    }
  }
  return out;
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
    files_.ensure_directory(path->parent_path(), /*owner_only=*/false);

    std::string line = "[" + timestamp(clock_()) + "] ";
    line.append(escaped(message));
    line.push_back('\n');

    std::lock_guard lock(write_mutex_);
    std::error_code ec;
    // For a missing file, file_size sets ec and returns the largest uintmax_t, so the size test
    // alone would pass; !ec stops the rename.
    if (fs::file_size(*path, ec) >= max_bytes_ && !ec) {
      fs::path previous = *path;
      previous += kPreviousLogSuffix;
      fs::rename(*path, previous, ec);
    }
    files_.append(*path, line);
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

std::optional<fs::path> DebugLog::ensure_file_with_header(std::string_view version) {
  auto path = file_path();
  if (!path) return std::nullopt;
  try {
    files_.ensure_directory(path->parent_path(), /*owner_only=*/false);
    std::lock_guard lock(write_mutex_);
    // Only a file that does not exist yet gets the header; an existing log stays as it is.
    std::string header = "Wordloom Debug Log\n==================\nVersion: ";
    header.append(version);
    header += "\nTimestamp: " + timestamp(clock_()) +
              "\n\nThis file is created on first open.\nDetailed logs will be appended here as you use the "
              "app.\n";
    files_.create_new(*path, header);
  } catch (...) {
  }
  // Returned even when creating the file failed, so a path does not prove that the file exists.
  return path;
}

}  // namespace wordloom
