#include "cli/invoke.h"

#include <ostream>

#include "app_context.h"
#include "build_config.h"
#include "command_table.h"
#include "commands/registry.h"
#include "headless/headless_platform.h"
#include "posix/xdg_paths.h"

namespace wordloom {

int run_invoke(const std::string& command, const std::string& arguments_json, std::ostream& out,
               std::ostream& err) {
  json arguments = json::object();
  if (!arguments_json.empty()) {
    try {
      arguments = json::parse(arguments_json);
    } catch (const json::parse_error& e) {
      err << "invalid JSON arguments: " << e.what() << "\n";
      return 2;
    }
  }

  XdgPaths paths(build::kAppId);
  StoreRegistry stores(paths);
  DebugLog log(paths);
  AppState state(make_http_client());
  HeadlessWindows windows;
  HeadlessShortcut shortcut;
  HeadlessClipboard clipboard;
  HeadlessKeyboard keyboard;
  HeadlessForegroundWindow foreground;
  HeadlessDialogs dialogs;
  HeadlessOpener opener;
  TaskRunner tasks;
  AppContext app{state,     stores,   log,        tasks,   windows, shortcut,
                 clipboard, keyboard, foreground, dialogs, opener};
  CommandTable table(tasks);
  register_commands(table, app);

  CommandOutcome outcome = table.run(command, arguments);
  if (!outcome.ok) {
    err << outcome.error << "\n";
    return 2;
  }
  out << outcome.value.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace wordloom
