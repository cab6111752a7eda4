/*
 * Replaces a file by filling a temporary sibling, syncing it and renaming it over the target. The
 * order matters: the rename comes only after write, sync and close have succeeded, so a failure
 * before it leaves the target as it was. System call failures come back as text built from errno.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace wordloom {
namespace fs = std::filesystem;

namespace {

std::string errno_text(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// One write may take only part of the data, so the loop drops what was taken and goes on; a
// signal's interruption is retried.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool ensure_directory(const fs::path& dir, bool owner_only, std::string* error) {
  std::error_code ec;
  bool created = fs::create_directories(dir, ec);
  if (ec) {
    if (error) *error = "cannot create folder " + dir.string() + ": " + ec.message();
    return false;
  }
  // A folder that already existed keeps its mode, and so do parents created on the way.
  if (owner_only && created) ::chmod(dir.c_str(), 0700);
  return true;
}

FileWriteResult write_file_atomically(const fs::path& target, std::string_view content, bool owner_only) {
  std::string error;
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!ensure_directory(dir, owner_only, &error)) return {false, error};

  // Process id and counter keep concurrent writers on separate names; O_EXCL refuses a name that
  // already exists.
  static std::atomic<unsigned> counter{0};
  const fs::path temp = dir / (target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++));
  const mode_t mode = owner_only ? 0600 : 0644;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return {false, errno_text("cannot create", temp)};

  bool ok = write_all(fd, content) && ::fsync(fd) == 0;
  // The message is built before close, which could overwrite errno.
  if (!ok) error = errno_text("cannot write", temp);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno_text("cannot close", temp);
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno_text("cannot replace", target);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return {false, error};
  }
  // Make the rename itself durable.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place, so a folder that cannot be opened does not turn the
  // result into a failure.
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace wordloom
