// The key/value JSON store: shared copies, autosave, atomic and private writes, unreadable files kept.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "file_size_limit.h"
#include "json_store.h"
#include "test_app.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::FileSizeLimit;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Checks the JSON store against real files in temporary folders: what a save leaves on disk, what
// another store on the same path sees, and what becomes of a file that cannot be read. Changes
// stay in a store's memory until save(), the autosave delay or the closing of the store writes
// them, and most tests rule out the delay by setting it to this hour. A save puts only the keys
// changed through its own store on top of what the file holds by then. Each TempDir is declared
// before the stores that use it, so it is destroyed after their closing writes.
constexpr auto kNoAutosave = std::chrono::hours(1);
// Must stay above files, which refers to the object owned here: variables at this level are
// initialised in the order they are written.
const std::unique_ptr<FileIo> system_files = make_system_files();
FileIo& files = *system_files;  // the real file system: these tests are about what reaches the disk

// Looks at the names directly inside dir, not in subfolders, and takes the marker anywhere in a
// name, as in "s.json.corrupt-1700000000".
std::vector<fs::path> corrupt_copies(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(entry.path());
  return out;
}

TEST(JsonStore, RegistryHandsOutOneSharedCopyPerFile) {
  TempDir dir;
  fake::Paths paths(dir.path());
  StoreRegistry stores(paths, files);
  auto a = std::get<std::shared_ptr<JsonStore>>(stores.open("wordloom-settings.json"));
  auto b = std::get<std::shared_ptr<JsonStore>>(stores.open("wordloom-settings.json"));
  auto other = std::get<std::shared_ptr<JsonStore>>(stores.open("other.json"));
  // Comparing shared pointers compares addresses, so this asks for the very same store and not for
  // equal content.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  a->set("theme", "dark");
  EXPECT_EQ(b->get("theme"), json("dark"));
  EXPECT_FALSE(other->get("theme"));
}

TEST(JsonStore, UnresolvableFolderIsAnOpenError) {
  TempDir dir;
  fake::Paths paths(dir.path());
  paths.unresolvable = true;
  StoreRegistry stores(paths, files);
  auto opened = stores.open("wordloom-settings.json");
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_FALSE(std::get<std::string>(opened).empty());
}

TEST(JsonStore, SavesByItselfAfterTheLastChange) {
  TempDir dir;
  // The "cfg" folder does not exist yet, so the save has to create it as well.
  const fs::path file = dir.path() / "cfg" / "s.json";
  JsonStore store(files, file, std::chrono::milliseconds(100));
  store.set("a", 1);
  EXPECT_FALSE(fs::exists(file)) << "not before the delay";
  // Waits up to 100 x 20 ms = 2 s for a save due after 100 ms, and stops as soon as the file is
  // there.
  for (int i = 0; i < 100 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(file));
  // The file is parsed the moment it is first seen, so this also relies on it never appearing half
  // written.
  EXPECT_EQ(json::parse(read_file(file)), json({{"a", 1}}));
}

TEST(JsonStore, PendingChangesAreWrittenWhenTheStoreCloses) {
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
  {
    // The delay is an hour and nothing calls save(), so only the end of this block can have
    // written the file.
    JsonStore store(files, file, kNoAutosave);
    store.set("kept", true);
  }
  EXPECT_EQ(json::parse(read_file(file)), json({{"kept", true}}));
}

TEST(JsonStore, FileAndFolderArePrivate) {
#ifdef _WIN32
  GTEST_SKIP() << "the per-user application-data folder makes its files private on Windows";
#endif
  TempDir dir;
  const fs::path file = dir.path() / "new-folder" / "s.json";
  JsonStore store(files, file, kNoAutosave);
  store.set("openaiKey", "sk-secret");
  ASSERT_TRUE(store.save().ok);
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits that stat reports in the same field. 0600 lets the owner
  // read and write and gives others nothing; the folder's 0700 adds the right to enter it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

// A folder that already exists open to others, and a hand-edited readable file that cannot be
// read as settings: both end up private, the kept copy too (it may hold keys).
TEST(JsonStore, ExistingOpenFolderAndKeptCopyBecomePrivate) {
#ifdef _WIN32
  GTEST_SKIP() << "the per-user application-data folder makes its files private on Windows";
#else
  TempDir dir;
  const fs::path folder = dir.path() / "open-folder";
  // The modes are set by chmod after creation, because the process's umask would otherwise decide
  // which bits remain.
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  const fs::path file = folder / "s.json";
  // The text stops after a comma, so it does not parse, and the first save has to keep a copy of
  // it, key included.
  write_file(file, R"({"openaiKey": "sk-secret", )");
  ::chmod(file.c_str(), 0644);

  JsonStore store(files, file, kNoAutosave);
  store.set("theme", "dark");
  ASSERT_TRUE(store.save().ok);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto copies = corrupt_copies(folder);
  ASSERT_EQ(copies.size(), 1u);
  // The original was readable by everyone at 0644, so the copy must not simply inherit its mode.
  ASSERT_EQ(::stat(copies[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

TEST(JsonStore, TemporaryFilesOfEndedProcessesAreRemovedOnOpening) {
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
#ifdef _WIN32
  const unsigned long own = GetCurrentProcessId();
#else
  const unsigned long own = static_cast<unsigned long>(::getpid());
#endif
  struct Case {
    std::string name;
    bool removed;
  };
  // Only a full match goes: this store's file name, a numeric id of a process that has ended, and
  // a number after it. The test's own id belongs to a running process, whose save might still be
  // using the file.
  const std::vector<Case> cases = {
      {"s.json.tmp-99999999-0", true},  // a process id no system hands out
      {"s.json.tmp-" + std::to_string(own) + "-3", false},
      {"s.json.tmp-x-1", false},
      {"s.json.tmp-99999999-", false},
      {"other.json.tmp-99999999-0", false},
      {"s.json.corrupt-1700000000", false},
  };
  for (const Case& c : cases) write_file(dir.path() / c.name, R"({"openaiKey": "sk-secret"})");
  // Opening alone must do the removal; nothing is saved before the check.
  JsonStore store(files, file, kNoAutosave);
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir.path() / c.name), c.removed) << c.name;
}

TEST(JsonStore, FailedSaveLeavesThePreviousFileIntact) {
  WORDLOOM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
  write_file(file, R"({"theme":"dark"})");
  JsonStore store(files, file, kNoAutosave);
  // 4096 characters cannot fit under the 64-byte limit below, so the save is sure to fail.
  store.set("theme", std::string(4096, 'x'));
  StoreSaveResult result;
  {
    // The inner block confines the limit to this one save, so the later checks and the closing
    // write run without it.
    FileSizeLimit disk_full(64);
    result = store.save();
  }
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("s.json"), std::string::npos) << result.error;
  EXPECT_EQ(read_file(file), R"({"theme":"dark"})");
  EXPECT_EQ(store.get("theme"), json(std::string(4096, 'x'))) << "the change stays in memory";
  // The lock file may stay beside the store; any other name would be a leftover of the failed
  // save.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_TRUE(entry.path().filename() == "s.json" || entry.path().filename() == "s.json.lock")
        << "no temporary file is left behind: " << entry.path();
  }
}

TEST(JsonStore, InterruptedWriteLeavesNoTornFile) {
  // A write cut off anywhere (here by a full disk after so many bytes) leaves the old file whole;
  // a temporary file left by a killed save is never read.
  WORDLOOM_SKIP_WITHOUT_FILE_SIZE_LIMIT();
  const std::string old_text = R"({"theme":"dark"})";
  const std::string new_theme(4096, 'x');
  // The old text is 16 bytes, so 15, 16 and 17 cut just around its length. The new one needs at
  // least 12 + 4096 = 4108 bytes, so even 4100 cuts it short.
  for (const unsigned long long cut_at : {0ull, 1ull, 15ull, 16ull, 17ull, 2048ull, 4100ull}) {
    TempDir dir;
    const fs::path file = dir.path() / "s.json";
    write_file(file, old_text);
    // The leftover is broken and names another theme, so reading it would show up in the check for
    // "dark" below.
    write_file(dir.path() / "s.json.tmp-1-0", R"({"theme":"li)");
    JsonStore store(files, file, kNoAutosave);
    ASSERT_EQ(store.get("theme"), json("dark")) << cut_at;
    store.set("theme", new_theme);
    {
      FileSizeLimit disk_full(cut_at);
      EXPECT_FALSE(store.save().ok) << cut_at;
    }
    EXPECT_EQ(read_file(file), old_text) << "cut after " << cut_at << " bytes";
    // No set() comes before this second save: a failed save must leave the change pending, so that
    // trying again writes it.
    ASSERT_TRUE(store.save().ok) << cut_at;
    EXPECT_EQ(json::parse(read_file(file))["theme"], new_theme) << cut_at;
  }
}

struct UnreadableCase {
  const char* name;
  std::string content;
};

TEST(JsonStore, UnreadableFileOpensEmptyAndIsKeptBeforeTheFirstSave) {
  // An array or a string is valid JSON but has no keys, so it counts as unreadable too. The
  // 100,000 nested brackets would exhaust the stack of a reader that calls itself for each level.
  const std::vector<UnreadableCase> cases = {
      {"garbage", "this is not JSON {"},
      {"array", R"(["a", "b"])"},
      {"string", R"("settings")"},
      {"truncated", R"({"theme": "da)"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
      {"deep nesting in a member", "{\"a\":" + std::string(5000, '{') + std::string(5000, '}') + "}"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "s.json";
    write_file(file, c.content);
    JsonStore store(files, file, kNoAutosave);
    EXPECT_TRUE(store.opened_from_unreadable_file()) << c.name;
    EXPECT_FALSE(store.get("theme")) << c.name;
    // The copy is made by the first save, so merely opening a damaged file changes nothing.
    EXPECT_EQ(read_file(file), c.content) << c.name << ": opening never touches the file";

    store.set("theme", "dark");
    ASSERT_TRUE(store.save().ok) << c.name;
    auto copies = corrupt_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u) << c.name;
    EXPECT_EQ(read_file(copies[0]), c.content) << c.name;
    EXPECT_EQ(json::parse(read_file(file)), json({{"theme", "dark"}})) << c.name;

    store.set("theme", "light");
    ASSERT_TRUE(store.save().ok);
    // The first save left a readable file, so the second has nothing to keep.
    EXPECT_EQ(corrupt_copies(dir.path()).size(), 1u) << c.name << ": only the first save keeps a copy";
  }
}

TEST(JsonStore, LargeHistoryFileOpens) {
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
  json history = json::array();
  const std::string text(200 * 1024, 'x');
  for (int i = 0; i < 100; ++i)
    history.push_back({{"id", std::to_string(i)}, {"inputText", text}, {"outputText", text}});
  write_file(file, json({{"history", history}}).dump());
  // The texts alone come to 100 x 2 x 204,800 = 40,960,000 bytes, well over the roughly 20.8
  // million required here. The check makes sure the file really is large before it is opened.
  ASSERT_GT(fs::file_size(file), 20u * 1024 * 1024 * 0.99);
  JsonStore store(files, file, kNoAutosave);
  EXPECT_FALSE(store.opened_from_unreadable_file());
  EXPECT_EQ(store.get("history")->size(), 100u);
}

TEST(JsonStore, UnknownMembersSurviveASave) {
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
  write_file(file, R"({"futureSetting": {"x": [1, 2]}, "theme": "dark"})");
  JsonStore store(files, file, kNoAutosave);
  // The unknown member is never touched through the store, yet the rewritten file must still
  // contain it.
  store.set("theme", "light");
  ASSERT_TRUE(store.save().ok);
  EXPECT_EQ(json::parse(read_file(file))["futureSetting"], json::parse(R"({"x": [1, 2]})"));
}

// Two stores on one file stand for two processes: each has its own copy and its own descriptor
// of the lock file (an advisory lock held through one descriptor blocks the other).
TEST(SharedStoreFile, EachWriterKeepsTheKeysTheOtherWrote) {
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
  write_file(file, R"({"theme": "light", "hotkey": "Ctrl+Alt+W", "history": [1]})");
  JsonStore app(files, file, kNoAutosave);
  // Both stores open before either writes, so each starts with the same three keys and app's copy
  // goes stale at cli's save.
  JsonStore cli(files, file, kNoAutosave);

  cli.set("theme", "dark");
  cli.erase("history");
  ASSERT_TRUE(cli.save().ok);
  // app changed the hotkey alone. Its old "light" and [1] must neither undo cli's "dark" nor bring
  // the erased history back.
  app.set("hotkey", "Ctrl+Alt+Q");
  ASSERT_TRUE(app.save().ok);

  EXPECT_EQ(json::parse(read_file(file)), json::parse(R"({"theme": "dark", "hotkey": "Ctrl+Alt+Q"})"))
      << "a stale copy of another writer's key is never written back";
  EXPECT_EQ(app.get("theme"), json("dark")) << "a save takes in what it found";
  EXPECT_FALSE(app.get("history"));
}

TEST(SharedStoreFile, ReadModifyWriteSequencesLoseNothing) {
  // Eight writers append to one list at once, each through its own copy of the file.
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
  constexpr int kWriters = 8, kEach = 25;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop goes on changing it; file can be a reference because
    // the writers are joined before it goes away.
    writers.emplace_back([&file, w] {
      JsonStore store(files, file, kNoAutosave);
      for (int i = 0; i < kEach; ++i) {
        // Held to the end of each round, so reading, appending and saving form one step. Otherwise
        // two writers could both read a list of 5 and both write 6 entries, losing one.
        auto update = store.lock_for_update();
        json list = store.get("history").value_or(json::array());
        // Gives each entry its own value: writer 3 in round 7 adds 3007.
        list.push_back(w * 1000 + i);
        store.set("history", std::move(list));
        ASSERT_TRUE(store.save().ok);
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // 8 writers x 25 rounds = 200 entries; a smaller number means that one save overwrote another's.
  EXPECT_EQ(json::parse(read_file(file))["history"].size(), std::size_t{kWriters * kEach});
}

TEST(SharedStoreFile, ChangesWrittenElsewhereAreTakenInAndTold) {
  TempDir dir;
  const fs::path file = dir.path() / "s.json";
  write_file(file, R"({"theme": "light", "hotkey": "Ctrl+Alt+W", "model": "a"})");
  JsonStore app(files, file, kNoAutosave, std::chrono::milliseconds(10));
  // Guards told, which the callback may fill from another thread while the test reads it.
  std::mutex told_mutex;
  std::vector<std::string> told;
  app.on_outside_change([&](const std::vector<std::string>& keys) {
    std::lock_guard lock(told_mutex);
    told.insert(told.end(), keys.begin(), keys.end());
  });
  app.set("hotkey", "Ctrl+Alt+Q");  // changed here, not written yet

  {
    JsonStore cli(files, file, kNoAutosave);
    cli.set("theme", "dark");
    // Both sides now have their own hotkey. app's is still unsaved, so it must win in app and not
    // be reported as an outside change.
    cli.set("hotkey", "Ctrl+Alt+E");
    cli.erase("model");
    ASSERT_TRUE(cli.save().ok);
  }
  // Told once the change is taken in: wait for the telling.
  const auto told_count = [&] {
    std::lock_guard lock(told_mutex);
    return told.size();
  };
  // Waits at most 500 x 10 ms = 5 s for the two expected keys, theme and model.
  for (int i = 0; i < 500 && told_count() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  EXPECT_EQ(app.get("theme"), json("dark"));
  EXPECT_FALSE(app.get("model"));
  EXPECT_EQ(app.get("hotkey"), json("Ctrl+Alt+Q")) << "a change not written yet stays this process's";
  {
    std::lock_guard lock(told_mutex);
    // Sorted because the order of the telling is not part of the check. The exact comparison also
    // proves that hotkey was not told.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"model", "theme"}));
  }
  ASSERT_TRUE(app.save().ok);
  // Saving replaces cli's Ctrl+Alt+E with app's pending Ctrl+Alt+Q, while the theme and the erased
  // model stay as cli left them.
  EXPECT_EQ(json::parse(read_file(file)), json::parse(R"({"theme": "dark", "hotkey": "Ctrl+Alt+Q"})"));
}

}  // namespace
}  // namespace wordloom
