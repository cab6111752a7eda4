#pragma once
// Everything a command body or a flow may reach: the shared state, the store, the log and the
// platform's services. Built once per entry point, usually through AppCore (app_core.h).

#include "app_state.h"
#include "debug_log.h"
#include "json_store.h"
#include "provider_keys.h"
#include "services/platform.h"
#include "task_runner.h"

namespace wordloom {

struct AppContext {
  AppContext(Platform& platform, AppState& state, StoreRegistry& stores, DebugLog& log, TaskRunner& tasks)
      : platform(platform),
        state(state),
        stores(stores),
        log(log),
        tasks(tasks),
        files(platform.files()),
        windows(platform.windows()),
        shortcut(platform.shortcut()),
        clipboard(platform.clipboard()),
        keyboard(platform.keyboard()),
        foreground(platform.foreground()),
        dialogs(platform.dialogs()),
        opener(platform.opener()),
        secrets(platform.secrets()) {}

  Platform& platform;
  AppState& state;
  StoreRegistry& stores;
  DebugLog& log;
  TaskRunner& tasks;
  // The platform's services, by the names the command bodies use.
  FileIo& files;
  WindowShell& windows;
  Shortcut& shortcut;
  Clipboard& clipboard;
  Keyboard& keyboard;
  ForegroundWindow& foreground;
  Dialogs& dialogs;
  Opener& opener;
  SecretStore& secrets;

  // The providers' keys, kept beside `store` or in the desktop's secret store.
  ProviderKeys provider_keys(JsonStore& store) { return ProviderKeys(store, secrets, &log); }

  // The settings store, or nothing (with `error` filled) when it cannot be opened.
  std::shared_ptr<JsonStore> settings_store(std::string* error = nullptr) {
    auto opened = stores.open(kSettingsFile);
    if (auto* store = std::get_if<std::shared_ptr<JsonStore>>(&opened)) return *store;
    if (error) *error = std::get<std::string>(opened);
    return nullptr;
  }
};

}  // namespace wordloom
