#pragma once
// Everything a command body or a flow may reach: the shared state, the store, the log and the
// platform services. Built once by the entry point (desktop, command line or test).

#include "app_state.h"
#include "debug_log.h"
#include "json_store.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/foreground_window.h"
#include "platform/keyboard.h"
#include "platform/opener.h"
#include "platform/shortcut.h"
#include "platform/window_shell.h"
#include "task_runner.h"

namespace wordloom {

struct AppContext {
  AppState& state;
  StoreRegistry& stores;
  DebugLog& log;
  TaskRunner& tasks;
  WindowShell& windows;
  Shortcut& shortcut;
  Clipboard& clipboard;
  Keyboard& keyboard;
  ForegroundWindow& foreground;
  Dialogs& dialogs;
  Opener& opener;

  // The settings store, or nothing (with `error` filled) when it cannot be opened.
  std::shared_ptr<JsonStore> settings_store(std::string* error = nullptr) {
    auto opened = stores.open(kSettingsFile);
    if (auto* store = std::get_if<std::shared_ptr<JsonStore>>(&opened)) return *store;
    if (error) *error = std::get<std::string>(opened);
    return nullptr;
  }
};

}  // namespace wordloom
