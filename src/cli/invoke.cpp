#include "cli/invoke.h"

#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

#include "app_core.h"
#include "headless/headless_platform.h"

namespace wordloom {

namespace {

constexpr int kInvokeRejected = 2;

std::optional<json> parse_arguments(const std::string& text, std::ostream& err) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    err << "invalid JSON arguments: " << e.what() << "\n";
    return std::nullopt;
  }
}

int run_command(const std::string& command, const json& arguments, std::ostream& out, std::ostream& err) {
  std::unique_ptr<Platform> platform = headless::make_platform();
  AppCore core(*platform);
  CommandOutcome outcome = core.table.run(command, arguments);
  if (!outcome.ok) {
    err << outcome.error << "\n";
    return kInvokeRejected;
  }
  out << outcome.value.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  return 0;
}

}  // namespace

int run_invoke(const std::string& command, const std::string& arguments_json, std::ostream& out,
               std::ostream& err) {
  if (arguments_json.empty()) return run_command(command, json::object(), out, err);
  std::optional<json> arguments = parse_arguments(arguments_json, err);
  return arguments ? run_command(command, *arguments, out, err) : kInvokeRejected;
}

int run_invoke(const std::string& command, std::istream& arguments, std::ostream& out, std::ostream& err) {
  const std::string text{std::istreambuf_iterator<char>(arguments), std::istreambuf_iterator<char>()};
  std::optional<json> parsed = parse_arguments(text, err);
  return parsed ? run_command(command, *parsed, out, err) : kInvokeRejected;
}

}  // namespace wordloom
