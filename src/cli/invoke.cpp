#include "cli/invoke.h"

#include <ostream>

#include "app_core.h"
#include "headless/headless_platform.h"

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

  std::unique_ptr<Platform> platform = headless::make_platform();
  AppCore core(*platform);
  CommandOutcome outcome = core.table.run(command, arguments);
  if (!outcome.ok) {
    err << outcome.error << "\n";
    return 2;
  }
  out << outcome.value.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace wordloom
