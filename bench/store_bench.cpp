// Settings and history commands with a full 100-entry history, and the delay from a change to
// the file on disk (the store saves by itself 100 ms after the last change).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "app_core.h"
#include "fake/fake_platform.h"
#include "host_system.h"

namespace wordloom {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Answers every request at once with the same "offline" response, so no network delay can enter
// the timings through this client.
class NoNetwork final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest&) override { return {0, "", "", "offline"}; }
};

// A core on the fake platform in a scratch folder, with 100 realistic history records.
struct BenchApp {
  // Members initialise in declaration order, and later ones use earlier ones: `paths` needs
  // `root`, `platform` holds pointers to the fakes, and `core` is built on `platform`. Keep this
  // order when adding a member.
  fs::path root = fs::temp_directory_path() / ("wordloom-bench-" + std::to_string(std::random_device{}()));
  fake::Paths paths{root};
  std::unique_ptr<FileIo> system_files = make_system_files();
  FileIo& files = *system_files;
  fake::Windows windows;
  fake::Shortcut shortcut;
  fake::Clipboard clipboard;
  fake::Keyboard keyboard;
  fake::ForegroundWindow foreground;
  fake::Dialogs dialogs;
  fake::Opener opener;
  fake::Platform platform{{&paths, &files, std::make_shared<NoNetwork>(), &windows, &shortcut, &clipboard,
                           &keyboard, &foreground, &dialogs, &opener}};
  AppCore core{platform};
  AppContext& app = core.app;
  CommandTable& table = core.table;

  BenchApp() {
    const std::string paragraph(600, 'w');
    // Filling the history here, in the constructor, keeps these 100 commands out of the timed
    // loops.
    for (int i = 0; i < 100; ++i)
      table.run(
          "add_history_item",
          {{"item", {{"inputText", paragraph}, {"outputText", paragraph}, {"actionLabel", "Rewrite"}}}});
  }
  ~BenchApp() {
    // With an error code, remove_all reports failure without throwing, which matters because an
    // exception leaving a destructor ends the program.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_GetSettings(benchmark::State& state) {
  BenchApp b;
  for (auto _ : state) benchmark::DoNotOptimize(b.table.run("get_settings", json::object()));
}
BENCHMARK(BM_GetSettings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SaveSettings(benchmark::State& state) {
  BenchApp b;
  // Saves back the record just read, so the command gets a complete settings object with unchanged
  // values.
  json record = b.table.run("get_settings", json::object()).value;
  for (auto _ : state) benchmark::DoNotOptimize(b.table.run("save_settings", {{"settings", record}}));
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AddHistoryItemFullHistory(benchmark::State& state) {
  BenchApp b;
  // Built once outside the loop, so the timing covers the command and not the making of two
  // 600-character strings.
  const json item = {{"item",
                      {{"inputText", std::string(600, 'i')},
                       {"outputText", std::string(600, 'o')},
                       {"actionLabel", "Fix Grammar"}}}};
  for (auto _ : state) benchmark::DoNotOptimize(b.table.run("add_history_item", item));
}
BENCHMARK(BM_AddHistoryItemFullHistory)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Wall time from a set (without an explicit save) until the new content is on disk.
void BM_SetToFileOnDisk(benchmark::State& state) {
  BenchApp b;
  auto store = b.app.settings_store();
  const fs::path file = store->file();
  int n = 0;
  for (auto _ : state) {
    // A new value each time ("v1", "v2") makes every set a real change to the stored content.
    const std::string marker = "v" + std::to_string(++n);
    // Taken before the set, so the save can't slip in ahead of it. A missing file counts as the
    // earliest possible time.
    auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::min();
    store->set("benchMarker", marker);
    // The existence test comes first because last_write_time throws on a missing file. Polling
    // each millisecond adds roughly that much to the measured delay.
    while (!fs::exists(file) || fs::last_write_time(file) == before)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
// Real time is needed because the thread mostly sleeps and uses little CPU time. At 100 ms or more
// per save, 20 iterations take at least about 2 seconds per repetition.
BENCHMARK(BM_SetToFileOnDisk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace wordloom

BENCHMARK_MAIN();
