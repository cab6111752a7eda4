/*
 * Carries out file operations as direct system calls and hands failures back as text in the result
 * instead of throwing them. Plain writes, appends and exclusive creation share one
 * open-write-close helper, while replacement goes through a temporary file in the target's folder
 * that is renamed over it. The temporary's name carries the process id, which the later cleanup
 * uses to spare files whose writer still runs. Locks are held by an open descriptor, so the
 * returned object's lifetime is the lock's lifetime.
 */
#include "posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

namespace wordloom::posix {
namespace fs = std::filesystem;

namespace {

std::string system_error_text(int error) {
  return std::system_category().message(error);
}

// Reads errno, so call it straight after the failed call, before a close or unlink can overwrite
// the value.
std::string errno_text(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// Writes everything, retrying interrupted calls; false (errno set) on any other error.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data; the loop goes on with the rest.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes `content` into a file opened with `flags` and `mode`; the error is the system's text.
// `open_errno` receives the error of the open call itself (0 when it succeeded).
FileResult write_with(const fs::path& path, int flags, mode_t mode, std::string_view content,
                      int* open_errno = nullptr) {
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, mode);
  if (open_errno) *open_errno = fd < 0 ? errno : 0;
  if (fd < 0) return {false, system_error_text(errno)};
  if (!write_all(fd, content)) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(fd);
    return {false, system_error_text(error)};
  }
  // Some file systems report a failed write only at close, so its result counts as well.
  if (::close(fd) != 0) return {false, system_error_text(errno)};
  return {};
}

// Whether a process with this id runs (or may: one we may not signal still runs).
bool process_runs(unsigned long id) {
  // kill treats 0 and negative ids as process groups. The upper bound keeps a large id from
  // turning negative in the cast.
  if (id == 0 || id > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 delivers nothing and only checks that the process exists; EPERM therefore counts as
  // running.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

// flock: the kernel drops it when the holder's descriptor closes, also when the holder is killed.
class FlockLock final : public FileLock {
 public:
  // Takes ownership of a descriptor that already holds the lock.
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

FileResult PosixFiles::ensure_directory(const fs::path& dir, bool owner_only) {
  std::error_code ec;
  const bool created = fs::create_directories(dir, ec);
  if (ec) return {false, "cannot create folder " + dir.string() + ": " + ec.message()};
  // A private folder that already exists is made private too: it holds keys whoever made it.
  struct stat status {};
  // A folder made just now got its mode from the umask, so it is always tightened. For an existing
  // one, 0755 & 077 leaves 055 and triggers the change, while 0700 leaves 0 and is not touched.
  if (owner_only && (created || (::stat(dir.c_str(), &status) == 0 && (status.st_mode & 077) != 0)))
    ::chmod(dir.c_str(), 0700);
  return {};
}

FileResult PosixFiles::replace_atomically(const fs::path& target, std::string_view content, bool owner_only) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (FileResult made = ensure_directory(dir, owner_only); !made.ok) return made;

  static std::atomic<unsigned> counter{0};
  // The temporary sits beside the target because rename cannot cross file systems. The process id
  // separates processes and the counter separates saves within this one, as in
  // "a.json.tmp-4242-0".
  const fs::path temp = dir / (target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++));
  const mode_t mode = owner_only ? 0600 : 0644;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return {false, errno_text("cannot create", temp)};

  std::string error;
  // The content must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an empty or partial file.
  bool ok = write_all(fd, content) && ::fsync(fd) == 0;
  if (!ok) error = errno_text("cannot write", temp);
  // The descriptor is closed in either case, but an earlier write error keeps its own message.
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
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place here, so a folder that cannot be opened does not fail the
  // save.
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

FileResult PosixFiles::write(const fs::path& path, std::string_view content) {
  return write_with(path, O_CREAT | O_TRUNC, 0666, content);
}

FileResult PosixFiles::append(const fs::path& path, std::string_view content) {
  return write_with(path, O_APPEND | O_CREAT, 0600, content);
}

FileResult PosixFiles::create_new(const fs::path& path, std::string_view content) {
  int open_errno = 0;
  // O_EXCL makes the existence check and the creation one step, so of two processes creating the
  // same file only one writes its content.
  FileResult created = write_with(path, O_CREAT | O_EXCL, 0600, content, &open_errno);
  if (open_errno == EEXIST) return {};  // it existed: left as it is
  return created;
}

void PosixFiles::remove_stale_temporaries(const fs::path& target) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop without an error.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<unsigned long> process = temporary_file_process(it->path(), target);
    // This process's own may belong to a save still under way.
    if (!process || *process == static_cast<unsigned long>(::getpid()) || process_runs(*process)) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

FileLockResult PosixFiles::lock_exclusive(const fs::path& lock_file, std::chrono::milliseconds patience) {
  // Close-on-exec matters for the lock: a started program that inherited the descriptor would keep
  // the lock held after this process closed its own.
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {nullptr, errno_text("cannot open the lock file", lock_file)};
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Only a lock held elsewhere or an interrupted call is worth another try.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      FileLockResult failed{nullptr, errno_text("cannot lock", lock_file)};
      ::close(fd);
      return failed;
    }
    // Checked after a failed attempt, so even a patience of 0 tries the lock once.
    if (std::chrono::steady_clock::now() >= give_up) {
      ::close(fd);
      return {nullptr, "another process has held " + lock_file.string() + " for too long"};
    }
    // Holders keep the lock for one read and one write of a small file.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {std::make_unique<FlockLock>(fd), ""};
}

std::optional<FileStamp> PosixFiles::stamp(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  // Device and inode identify the file, so replacing an existing file through a rename changes the
  // stamp even when size and time stay equal. The time is in nanoseconds: 2 s and 5 ns give
  // 2000000005.
  return FileStamp{
      static_cast<std::uint64_t>(status.st_ino) ^ (static_cast<std::uint64_t>(status.st_dev) << 32),
      static_cast<std::uint64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
  };
}

FileRead PosixFiles::read(const fs::path& path, std::size_t limit, const std::string& too_large_error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {false, "", system_error_text(errno)};
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return {false, "", system_error_text(error)};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked after each piece, so memory stays within the limit plus one buffer. A file of
    // exactly `limit` bytes is accepted; with a limit of 100000, two full pieces make 131072 and
    // the read is refused.
    if (text.size() > limit) {
      ::close(fd);
      return {false, "", too_large_error};
    }
  }
  ::close(fd);
  return {true, std::move(text), ""};
}

}  // namespace wordloom::posix
