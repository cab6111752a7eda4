// The Windows file system and folders: atomic replacement while another program holds the file,
// and the per-user folders from the known folders.

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_app.h"
#include "win32/known_folder_paths.h"
#include "win32/win32_files.h"

namespace wordloom {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

// Opens `path` as a virus scanner or an editor would: reading, without letting others delete or
// rename it, for as long as the object lives.
class HeldFile {
 public:
  // OPEN_EXISTING never creates the file, so a missing one leaves the handle invalid; tests check
  // held() before relying on the lock.
  explicit HeldFile(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { release(); }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Resetting the handle makes a second call harmless, so the destructor can follow an explicit
  // release without closing the handle twice.
  void release() {
    if (held()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

TEST(Win32Files, ReplaceWaitsForABrieflyHeldFile) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  write_file(file, "old");
  win32::Win32Files files;

  HeldFile held(file);
  ASSERT_TRUE(held.held());
  // The file is let go only about 300 ms later, so a replacement that gave up at the first sharing
  // error would fail here.
  std::thread releaser([&] {
    std::this_thread::sleep_for(300ms);
    held.release();
  });
  const FileResult result = files.replace_atomically(file, "new", true);
  // Joined before `held` is used or destroyed again, since its handle is not guarded against two
  // threads.
  releaser.join();

  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(read_file(file), "new");
  // Any other name in the folder is a leftover of the replacement.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "settings.json") << "a temporary file was left behind";
}

TEST(Win32Files, ReplaceGivesUpOnAFileHeldForGoodAndKeepsTheOldContent) {
  TempDir dir;
  const auto file = dir.path() / "settings.json";
  write_file(file, "old");
  win32::Win32Files files;

  HeldFile held(file);
  // Nothing releases the file while this call runs, so it must stop retrying by itself; otherwise
  // the test would hang.
  const FileResult result = files.replace_atomically(file, "new", true);
  held.release();

  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("cannot replace"), std::string::npos) << result.error;
  // A failed replacement must leave the target whole, neither emptied nor partly written.
  EXPECT_EQ(read_file(file), "old");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "settings.json") << "a temporary file was left behind";
}

TEST(Win32Files, NonAsciiNamesRoundTrip) {
  TempDir dir;
  // The name mixes an accented Latin letter with Japanese characters, so a conversion through a
  // narrow code page could lose part of it. Replace, append and read must all reach the same file:
  // "{}" followed by the newline.
  const auto file = dir.path() / L"réglages-設定.json";
  win32::Win32Files files;
  ASSERT_TRUE(files.replace_atomically(file, "{}", true).ok);
  ASSERT_TRUE(files.append(file, "\n").ok);
  const FileRead read = files.read(file, 100, "too large");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.content, "{}\n");
}

TEST(KnownFolderPaths, SettingsRoamAndTheLogStaysLocal) {
  win32::KnownFolderPaths paths("app.wordloom.Wordloom");
  const auto config = paths.config_dir();
  const auto log = paths.log_dir();
  // Either folder may come back empty, so both are checked before they are dereferenced.
  ASSERT_TRUE(config && log);
  EXPECT_EQ(config->filename(), "app.wordloom.Wordloom");
  EXPECT_EQ(config->parent_path().filename(), "Roaming");
  EXPECT_EQ(log->filename(), "logs");
  // The log folder lies two levels below "Local"; the name of the folder between them is not
  // checked.
  EXPECT_EQ(log->parent_path().parent_path().filename(), "Local");
}

}  // namespace
}  // namespace wordloom
