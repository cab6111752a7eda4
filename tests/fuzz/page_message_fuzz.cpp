// A page's message text, any bytes, through the page protocol into a command table declared like
// Wordloom's own: every message gets exactly one answer, a body runs only with the arguments its
// row declares, and an invoke answers what the command line's direct run of the same command and
// arguments answers.

#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>

#include "command_table.h"
#include "fuzz_check.h"
#include "shell/page_protocol.h"

using namespace wordloom;
using nlohmann::json;

namespace {

// Checked inside the bodies: decoding let through only what the row declares.
void require_string(const json& object, const char* key) {
  FUZZ_CHECK(object.contains(key) && object.at(key).is_string(), object.dump());
}

void add_commands(CommandTable& table) {
  table.add({"get_settings", {}, [](const CommandArgs&) -> json { return {{"theme", "light"}}; }});
  table.add({"save_settings", {args::any("settings")}, [](const CommandArgs& a) -> json {
               return {{"success", true}, {"saved", a.value("settings")}};
             }});
  table.add({"extract_links", {args::string("text")}, [](const CommandArgs& a) -> json {
               return {{"result", a.string("text").size()}};
             }});
  table.add({"paste_html", {args::string("html"), args::string("text")}, [](const CommandArgs& a) -> json {
               return a.string("html").size() + a.string("text").size();
             }});
  table.add({"open_settings", {args::string_or_null("tab")}, [](const CommandArgs& a) -> json {
               return a.optional_string("tab").value_or("general");
             }});
  table.add({"add_history_item",
             {args::object("item", {{"inputText", args::is_string()},
                                    {"outputText", args::is_string()},
                                    {"actionLabel", args::is_string()},
                                    {"isFavorite", args::is_bool(), /*required=*/false}})},
             [](const CommandArgs& a) -> json {
               const json& item = a.value("item");
               for (const char* key : {"inputText", "outputText", "actionLabel"}) require_string(item, key);
               FUZZ_CHECK(!item.contains("isFavorite") || item.at("isFavorite").is_boolean(), item.dump());
               return nullptr;
             }});
  // Streams its prompt back as progress before the answer.
  table.add({"run_ai_action",
             {args::object("request", {{"prompt", args::is_string()},
                                       {"text", args::is_string()},
                                       {"provider", args::is_string()},
                                       {"model", args::is_string_or_null(), /*required=*/false}})},
             [](const CommandArgs& a) -> json {
               const json& request = a.value("request");
               for (const char* key : {"prompt", "text", "provider"}) require_string(request, key);
               a.call().progress(json{{"text", request.at("prompt")}});
               return {{"success", true}, {"text", request.at("text")}};
             }});
  table.add({"failing", {}, [](const CommandArgs&) -> json { throw std::runtime_error("as planned"); }});
}

// Scripts the protocol runs in the page: only progress, as a call to the page's dispatcher.
class CheckingHost final : public shell::PageHost {
 public:
  void run_script(shell::PageId, const std::string& script) override {
    FUZZ_CHECK(script.starts_with("window.__wordloomProgress && window.__wordloomProgress(") &&
                   script.ends_with(");"),
               script);
  }
};

struct Answer {
  bool ok = false;
  std::string text;
};

// The message as the page host hands it over, answered once.
Answer send(shell::PageProtocol& protocol, shell::PageId page, const json& message) {
  auto answered = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = answered->get_future();
  protocol.on_message(page, message, [answered](bool ok, std::string text) {
    answered->set_value({ok, std::move(text)});  // a second answer throws: promise already satisfied
  });
  return answer.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TaskRunner tasks;
  static CommandTable table(tasks);
  static const bool declared = (add_commands(table), true);
  (void)declared;
  static CheckingHost host;
  static shell::PageProtocol protocol(table, host);
  static shell::PageId next_page = 1;

  const std::string text(reinterpret_cast<const char*>(data), size);
  // As the page hosts read a message: text that is not JSON is a malformed message.
  const json message = json::parse(text, nullptr, /*allow_exceptions=*/false);

  const shell::PageId page = next_page++;
  protocol.page_opened(page);
  const Answer answer = send(protocol, page, message);
  protocol.page_closed(page);
  if (answer.ok) {
    const json parsed = json::parse(answer.text, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(!parsed.is_discarded(), text + "\n  answer: " + answer.text);
  } else {
    FUZZ_CHECK(!answer.text.empty(), text);
  }

  // An invoke answers as the command line's run of the same command and arguments, unless it was
  // refused for its nesting before the call.
  if (!message.is_object() || message.value("type", json()) != "invoke") return 0;
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return 0;
  if (!answer.ok && answer.text.starts_with("invalid args for command `") && answer.text.ends_with("levels"))
    return 0;
  const auto arguments = message.find("args");
  static const json kNone = json::object();
  const json& given = arguments == message.end() || arguments->is_null() ? kNone : *arguments;
  const CommandOutcome direct = table.run(command->get<std::string>(), given);
  FUZZ_CHECK(direct.ok == answer.ok, text);
  FUZZ_CHECK(answer.text == (direct.ok ? shell::answer_text(direct.value) : direct.error),
             text + "\n  page: " + answer.text + "\n  direct: " + direct.error);
  return 0;
}
