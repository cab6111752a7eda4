#pragma once
// The core as every entry point builds it from one platform: state, stores, log, workers and the
// command table with every command registered. The desktop application, the command line, the
// tests and the benchmarks each make one of these instead of wiring the parts by hand.

#include "app_context.h"
#include "command_table.h"
#include "commands/registry.h"

namespace wordloom {

class AppCore {
 public:
  explicit AppCore(Platform& platform)
      : platform(platform),
        stores(platform.paths(), platform.files()),
        log(platform.paths(), platform.files()),
        state(platform.http()),
        app(platform, state, stores, log, tasks),
        table(tasks) {
    register_commands(table, app);
  }
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  Platform& platform;
  StoreRegistry stores;
  DebugLog log;
  AppState state;
  TaskRunner tasks;
  AppContext app;
  CommandTable table;
};

}  // namespace wordloom
