// The arguments of `wordloom invoke`, any bytes: read only within their limits, and then decoded by
// a command table declared like Wordloom's (the command line's own path): every run gives one
// outcome, a body sees only arguments its row declares, and nothing beyond the limits is parsed.
//
// Input: 1 byte choosing the command, then the argument text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bounded_json.h"
#include "command_table.h"
#include "fuzz_check.h"
#include "task_runner.h"

using namespace wordloom;
using nlohmann::json;

namespace {

const CommandTable& table() {
  static TaskRunner tasks;
  static const CommandTable& made = [&]() -> CommandTable& {
    static CommandTable t(tasks);
    t.add({"save_settings", {args::any("settings")}, [](const CommandArgs& a) -> json {
             return {{"saved", a.value("settings").size()}};
           }});
    t.add({"toggle_action_favorite", {args::string("actionId")}, [](const CommandArgs& a) -> json {
             return a.string("actionId").size();
           }});
    t.add({"run_ai_action",
           {args::object("request", {{"prompt", args::is_string()},
                                     {"text", args::is_string()},
                                     {"provider", args::is_string()},
                                     {"model", args::is_string_or_null(), /*required=*/false}})},
           [](const CommandArgs& a) -> json {
             const json& request = a.value("request");
             for (const char* key : {"prompt", "text", "provider"})
               FUZZ_CHECK(request.contains(key) && request.at(key).is_string(), request.dump());
             return nullptr;
           }});
    return t;
  }();
  return made;
}

constexpr const char* kCommands[] = {"save_settings", "toggle_action_favorite", "run_ai_action"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string command = kCommands[data[0] % std::size(kCommands)];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto read = parse_bounded_json(text, kInvokeArgumentLimits, "the text");
  if (const auto* problem = std::get_if<std::string>(&read)) {
    FUZZ_CHECK(!problem->empty(), text);
    return 0;
  }
  const JsonShape shape = json_shape(text);
  FUZZ_CHECK(
      shape.depth <= kInvokeArgumentLimits.max_depth && shape.values <= kInvokeArgumentLimits.max_values,
      text);
  const CommandOutcome outcome = table().run(command, std::get<json>(read));
  FUZZ_CHECK(outcome.ok != !outcome.error.empty(), text + " -> " + outcome.error);
  if (outcome.ok) outcome.value.dump(-1, ' ', false, json::error_handler_t::replace);
  return 0;
}
