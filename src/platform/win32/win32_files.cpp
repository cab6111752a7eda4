/*
 * Does the program's file work through Win32 calls and reports system failures as text or as an
 * empty result. A replace writes a temporary file beside the target, flushes and closes it, then
 * renames it over the target, retrying while the target is held. The temporary's name carries the
 * process id, and the stale-file sweep spares files whose process still runs. Plain writes,
 * appends and first-time creation share one open-write-close helper. The lock lasts as long as the
 * object handed back. The only state kept between calls is the counter that numbers temporaries.
 */
#include "win32/win32_files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "win32/wide_text.h"

namespace wordloom::win32 {
namespace fs = std::filesystem;

namespace {

// How long a replace keeps trying while another program holds the target.
constexpr auto kReplaceRetryWindow = std::chrono::milliseconds(2000);
// Within the 2000 ms window this step allows about 80 tries at most.
constexpr auto kReplaceRetryStep = std::chrono::milliseconds(25);

// Lets others read, write, rename or delete the file while it is open here, so looking at a file
// does not block their work on it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// UTF-8 for messages; the wide form is converted because path.string() would go through the narrow
// code page.
std::string path_text(const fs::path& path) {
  return to_utf8(path.wstring());
}

std::string error_text(const std::string& what, const fs::path& path, DWORD code) {
  return what + " " + path_text(path) + ": " + windows_error_text(code);
}

// Owns a CreateFileW handle, whose failure value is INVALID_HANDLE_VALUE rather than null.
// OpenProcess fails with null, so its result does not belong in here.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // May be called before the destructor to learn whether closing failed; the handle is marked
  // invalid afterwards, so it is not closed twice.
  bool close() {
    if (!valid()) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

bool write_all(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a 32-bit count, so larger data goes in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5. A plain cast would turn 4 GiB into 0.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
    data.remove_prefix(written);
  }
  return true;
}

// Writes `content` to a file opened with `disposition` (and `access`); the error is the system's text.
// `open_error` receives the error of the open itself (0 when it succeeded).
FileResult write_with(const fs::path& path, DWORD access, DWORD disposition, std::string_view content,
                      DWORD* open_error = nullptr) {
  Handle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (open_error) *open_error = file.valid() ? 0 : GetLastError();
  if (!file.valid()) return {false, windows_error_text(GetLastError())};
  if (!write_all(file.get(), content)) return {false, windows_error_text(GetLastError())};
  // Closed by hand because the destructor would drop an error reported here.
  if (!file.close()) return {false, windows_error_text(GetLastError())};
  return {};
}

// Access denied counts as transient because a rename over a file someone has open can report it
// too. The price is that a lasting denial is reported only after the full retry window.
bool is_transient(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// Renames `temp` over `target`. (ReplaceFileW would keep the target's attributes, but it leaves
// backup files behind on some systems when the target is held; the folder's inherited access
// list is what a settings file should have anyway.)
DWORD move_into_place(const fs::path& temp, const fs::path& target) {
  const auto deadline = std::chrono::steady_clock::now() + kReplaceRetryWindow;
  while (true) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD code = GetLastError();
    // The deadline is checked after a try, so at least one rename is attempted, and the code
    // returned belongs to the last one.
    if (!is_transient(code) || std::chrono::steady_clock::now() >= deadline) return code;
    std::this_thread::sleep_for(kReplaceRetryStep);
  }
}

// Whether a process with this id runs (or may: one we may not open still runs).
bool process_runs(unsigned long id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  // An invalid parameter is how OpenProcess says that no process has this id; other errors, such
  // as access denied, count as running.
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD exit_code = 0;
  // When the exit code cannot be read the answer is also yes, since a wrong no would let
  // remove_stale_temporaries delete a file still in use.
  const bool running = !GetExitCodeProcess(process, &exit_code) || exit_code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

// LockFileEx on the whole file: the system drops it when the handle closes, also when the holder
// is ended.
class LockedFile final : public FileLock {
 public:
  // Takes over the handle; lock_exclusive must not close it once this object exists.
  explicit LockedFile(HANDLE file) : file_(file) {}
  ~LockedFile() override { CloseHandle(file_); }

 private:
  HANDLE file_;
};

}  // namespace

// Missing parents are created too, and a folder that already exists is a success. The owner-only
// flag has no effect here.
FileResult Win32Files::ensure_directory(const fs::path& dir, bool) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {false, "cannot create folder " + path_text(dir) + ": " + ec.message()};
  return {};
}

FileResult Win32Files::replace_atomically(const fs::path& target, std::string_view content, bool owner_only) {
  // A bare file name has an empty parent, which cannot be created as a folder, so the current
  // folder stands in.
  const fs::path dir = target.parent_path().empty() ? fs::path(L".") : target.parent_path();
  if (FileResult made = ensure_directory(dir, owner_only); !made.ok) return made;

  static std::atomic<unsigned> counter{0};
  // In the target's own folder, so the rename stays on one volume. The id separates processes and
  // the counter separates calls within one: process 4120 saving a.json first uses
  // a.json.tmp-4120-0.
  const fs::path temp = dir / (target.filename().wstring() + L".tmp-" +
                               std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
  Handle file(
      CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {false, error_text("cannot create", temp, GetLastError())};

  std::string error;
  // Flushed before the rename, so that the new name does not reach the disk ahead of the content.
  if (!write_all(file.get(), content) || !FlushFileBuffers(file.get()))
    error = error_text("cannot write", temp, GetLastError());
  // The close comes first in the condition so that it happens even after a failed write: the file
  // was opened without sharing, and neither the rename nor the delete below works while it is
  // open.
  if (!file.close() && error.empty()) error = error_text("cannot close", temp, GetLastError());
  if (error.empty()) {
    if (const DWORD code = move_into_place(temp, target); code != 0)
      error = error_text("cannot replace", target, code);
  }
  if (!error.empty()) {
    DeleteFileW(temp.c_str());
    return {false, error};
  }
  return {};
}

// Empties an existing file before writing, so a failure midway leaves it incomplete;
// replace_atomically is the way to keep the old content until the new is whole.
FileResult Win32Files::write(const fs::path& path, std::string_view content) {
  return write_with(path, GENERIC_WRITE, CREATE_ALWAYS, content);
}

FileResult Win32Files::append(const fs::path& path, std::string_view content) {
  // FILE_APPEND_DATA alone: every write lands at the end, also with several writers.
  return write_with(path, FILE_APPEND_DATA, OPEN_ALWAYS, content);
}

FileResult Win32Files::create_new(const fs::path& path, std::string_view content) {
  // Kept as a number because FileResult carries only text, and an existing file must be told apart
  // from a real failure.
  DWORD open_error = 0;
  FileResult created = write_with(path, GENERIC_WRITE, CREATE_NEW, content, &open_error);
  if (open_error == ERROR_FILE_EXISTS || open_error == ERROR_ALREADY_EXISTS) return {};  // left as it is
  return created;
}

void Win32Files::remove_stale_temporaries(const fs::path& target) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<unsigned long> process = temporary_file_process(it->path(), target);
    // This process's own may belong to a save still under way.
    if (!process || *process == static_cast<unsigned long>(GetCurrentProcessId()) || process_runs(*process))
      continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

// Polls for the lock until `patience` runs out. The first try comes before the time check, so a
// patience of zero still makes one attempt.
FileLockResult Win32Files::lock_exclusive(const fs::path& lock_file, std::chrono::milliseconds patience) {
  HANDLE file = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return {nullptr, error_text("cannot open the lock file", lock_file, GetLastError())};
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (true) {
    // A zero offset with both length halves at their maximum covers the file whatever its size,
    // even an empty one.
    OVERLAPPED whole_file{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole_file))
      return {std::make_unique<LockedFile>(file), ""};
    const DWORD error = GetLastError();
    // These two codes mean that someone else holds the lock; anything else will not pass by
    // waiting.
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(file);
      return {nullptr, error_text("cannot lock", lock_file, error)};
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      CloseHandle(file);
      return {nullptr, "another process has held " + path_text(lock_file) + " for too long"};
    }
    // Holders keep the lock for one read and one write of a small file.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<FileStamp> Win32Files::stamp(const fs::path& path) {
  // Asks for no read or write access, only metadata, and the backup flag lets a folder be opened
  // as well.
  Handle file(
      CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  // Joins 32-bit halves: a size with high 1 and low 5 is 4294967301. The file index is included so
  // that a file swapped in by rename can be noticed even when size and time match.
  return FileStamp{
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow) ^
          (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 20),
      static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
      static_cast<std::int64_t>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                info.ftLastWriteTime.dwLowDateTime),
  };
}

FileRead Win32Files::read(const fs::path& path, std::size_t limit, const std::string& too_large_error) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {false, "", windows_error_text(GetLastError())};
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr))
      return {false, "", windows_error_text(GetLastError())};
    if (n == 0) break;
    text.append(buffer, n);
    // Checked after each piece, so at most one 64 KiB buffer beyond the limit is held; a file of
    // exactly `limit` bytes is accepted.
    if (text.size() > limit) return {false, "", too_large_error};
  }
  return {true, std::move(text), ""};
}

}  // namespace wordloom::win32
