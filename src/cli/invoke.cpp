#include "cli/invoke.h"

#include <istream>
#include <optional>
#include <ostream>

#include "app_core.h"
#include "bounded_json.h"
#include "headless/headless_platform.h"

namespace wordloom {

namespace {

constexpr int kInvokeRejected = 2;

// Checked for size, depth and count before parsing: the command table refuses values nested more
// than kMaxArgumentNesting deep, but only after the parser has built them.
std::optional<json> parse_arguments(std::string_view text, std::ostream& err) {
  auto parsed = parse_bounded_json(text, kInvokeArgumentLimits, "the text");
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    err << "invalid JSON arguments: " << *problem << "\n";
    return std::nullopt;
  }
  return std::move(std::get<json>(parsed));
}

// At most one byte more than the arguments may have: enough to refuse them as too large.
std::string read_bounded(std::istream& in) {
  std::string text;
  char buffer[64 * 1024];
  while (text.size() <= kInvokeArgumentLimits.max_bytes && in.read(buffer, sizeof buffer).gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (text.size() > kInvokeArgumentLimits.max_bytes + 1) text.resize(kInvokeArgumentLimits.max_bytes + 1);
  return text;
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
  std::optional<json> parsed = parse_arguments(read_bounded(arguments), err);
  return parsed ? run_command(command, *parsed, out, err) : kInvokeRejected;
}

}  // namespace wordloom
