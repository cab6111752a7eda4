// get_log_file_path and open_log_file.

#include "build_config.h"
#include "commands/registry.h"

namespace wordloom {

namespace {
// Turns a missing path into the empty string, so both commands answer with a string in every case.
std::string path_text(const std::optional<std::filesystem::path>& path) {
  return path ? path->string() : "";
}
}  // namespace

void add_log_commands(CommandTable& table, AppContext& app) {
  table.add({"get_log_file_path", {}, [&app](const CommandArgs&) -> json {
               return path_text(app.log.file_path());
             }});
  table.add({"open_log_file", {}, [&app](const CommandArgs&) -> json {
               // The same optional decides both steps: without a path nothing is opened and the
               // answer is empty.
               auto path = app.log.ensure_file_with_header(build::kVersion);
               if (path) app.opener.open_path(*path);
               return path_text(path);
             }});
}

}  // namespace wordloom
