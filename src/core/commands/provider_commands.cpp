// The Providers tab's commands: where each provider stands (get_providers), the models an
// endpoint offers (list_provider_models) and a minimal request to try it (test_provider). The
// last two take the tab's unsaved fields, so a user can try an address before keeping it.
// check_provider_usable tells the floating window whether its actions can be answered at all.

#include <chrono>

#include "ai_request.h"
#include "commands/registry.h"
#include "provider_models.h"
#include "providers.h"

namespace wordloom {

namespace {

constexpr std::chrono::milliseconds kModelListTimeout{std::chrono::seconds(15)};
constexpr std::chrono::milliseconds kTestTimeout{std::chrono::seconds(30)};
// Caps the reply to kTestMessage; a reply cut down to nothing by this cap still counts as a
// working endpoint in test_provider.
constexpr int kTestAnswerTokens = 16;
constexpr std::string_view kTestMessage = "Reply with the single word OK.";

// The tab's fields as overrides; a field that cannot be used is reported instead.
std::variant<ProviderOverrides, std::string> overrides_from(const json& request) {
  ProviderOverrides overrides;
  // Absent, null and non-string members all give nullopt, while an empty string is kept as an
  // override. For example, {"baseUrl": null, "key": ""} leaves base_url unset but sets key to "",
  // which then goes through key_problem.
  auto text = [&request](const char* name) -> std::optional<std::string> {
    auto it = request.find(name);
    if (it == request.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  overrides.base_url = text("baseUrl");
  overrides.key = text("key");
  overrides.model = text("model");
  // The first problem ends the checks, so with a bad address and a bad key only the address is
  // reported. The model name is passed on unchecked.
  if (overrides.base_url) {
    if (auto problem = endpoint_problem(*overrides.base_url)) return "Endpoint: " + *problem;
  }
  if (overrides.key) {
    if (auto problem = key_problem(*overrides.key)) return "API key: " + *problem;
  }
  return overrides;
}

// The target the tab's fields describe, or why there is none.
std::variant<ProviderTarget, std::string> target_for(AppContext& app, const json& request) {
  // A store that does not open, an unusable field and a provider that does not resolve all come
  // back as the string alternative, so callers handle one kind of failure. A returned target may
  // still lack what it needs to be used, so callers test ready() before sending anything.
  std::string error;
  auto store = app.settings_store(&error);
  if (!store) return error;
  auto overrides = overrides_from(request);
  if (auto* problem = std::get_if<std::string>(&overrides)) return *problem;
  ProviderKeys keys = app.provider_keys(*store);
  // at() and get_ref throw unless "provider" is a string, so this relies on the argument spec from
  // provider_request.
  ResolvedTarget resolved =
      resolve_provider(provider_kind(request.at("provider").get_ref<const std::string&>()), *store, keys,
                       ServiceConfig::from_environment(), std::get<ProviderOverrides>(overrides));
  if (!resolved.target) return resolved.error;
  return std::move(*resolved.target);
}

// Resolves without overrides, so the answer reflects the stored settings and not the tab's unsaved
// fields. "ready" is false both when no target resolves and when the target is not ready; the
// reason is not passed on.
json provider_info(JsonStore& store, ProviderKeys& keys, ProviderKind kind, const ServiceConfig& services) {
  ResolvedTarget resolved = resolve_provider(kind, store, keys, services);
  return {{"defaultBaseUrl", default_base_url(kind, services)},
          {"keyLocation", key_location_name(resolved.key_location)},
          {"ready", resolved.target && resolved.target->ready()}};
}

ArgSpec provider_request(bool with_model) {
  // The optional members also accept null, which overrides_from treats like a member left out.
  std::vector<args::Member> members = {{"provider", args::is_string()},
                                       {"baseUrl", args::is_string_or_null(), /*required=*/false},
                                       {"key", args::is_string_or_null(), /*required=*/false}};
  if (with_model) members.push_back({"model", args::is_string_or_null(), /*required=*/false});
  return args::object("request", std::move(members));
}

}  // namespace

void add_provider_commands(CommandTable& table, AppContext& app) {
  table.add({"get_providers", {}, [&app](const CommandArgs&) -> json {
               std::string error;
               auto store = app.settings_store(&error);
               // With no store there is nothing to report, so the command is rejected; the two
               // commands that take the tab's fields put the same failure in their answer's
               // "error" instead.
               if (!store) throw std::runtime_error(error);
               const ServiceConfig services = ServiceConfig::from_environment();
               // One ProviderKeys serves the save location and both providers' entries.
               ProviderKeys keys = app.provider_keys(*store);
               return {{"keyStore", key_location_name(keys.save_location())},
                       {"openai", provider_info(*store, keys, ProviderKind::OpenAi, services)},
                       {"anthropic", provider_info(*store, keys, ProviderKind::Anthropic, services)}};
             }});

  table.add({"check_provider_usable", {}, [&app](const CommandArgs&) -> json {
               std::string error;
               auto store = app.settings_store(&error);
               if (!store) throw std::runtime_error(error);
               ProviderKeys keys = app.provider_keys(*store);
               return {{"usable", default_provider_usable(*store, keys, ServiceConfig::from_environment())}};
             }});

  table.add({"list_provider_models", {provider_request(false)}, [&app](const CommandArgs& a) -> json {
               // Keeps the shape of a successful answer, with an empty list and the reason in
               // "error", so the page can read both members either way.
               auto fail = [](std::string text) { return json{{"models", json::array()}, {"error", text}}; };
               auto target = target_for(app, a.value("request"));
               if (auto* problem = std::get_if<std::string>(&target)) return fail(*problem);
               const ProviderTarget& endpoint = std::get<ProviderTarget>(target);
               // The provider's own host lists nothing without a key; say what is missing.
               if (!endpoint.ready()) return fail("Add the API key to see the models this endpoint offers.");
               ModelList list = fetch_model_list(endpoint, app.state.net_client(), kModelListTimeout);
               // Models and error are passed on independently; "error" is null when the fetch
               // reported none.
               return {{"models", list.models}, {"error", list.error ? json(*list.error) : json(nullptr)}};
             }});

  table.add({"test_provider", {provider_request(true)}, [&app](const CommandArgs& a) -> json {
               const json& request = a.value("request");
               // Each outcome goes through here, so all answers have the same form. The reply's
               // text is dropped, since only whether the endpoint answered matters.
               auto answer = [](const AiResponse& response, long long elapsed_ms) {
                 json out = response.to_json();
                 out.erase("result");
                 // The empty answer a tiny token budget may give still proves the endpoint works.
                 const bool worked = !response.error || *response.error == kEmptyAnswerMessage;
                 out["success"] = worked;
                 // Clears the empty-answer message, so a success never arrives together with an
                 // error text.
                 if (worked) out["error"] = nullptr;
                 out["elapsedMs"] = elapsed_ms;
                 return out;
               };
               auto target = target_for(app, request);
               if (auto* problem = std::get_if<std::string>(&target))
                 return answer(AiResponse::failure(*problem), 0);
               const ProviderTarget& endpoint = std::get<ProviderTarget>(target);
               if (!endpoint.ready()) {
                 AiResponse missing = AiResponse::failure("No API key configured for " +
                                                          request.at("provider").get<std::string>() + ".");
                 // Sets this failure apart by kind, so it can be recognised without comparing the
                 // message text.
                 missing.error_kind = "no-key";
                 return answer(missing, 0);
               }
               // The steady clock keeps a change of the system time from distorting the result.
               // Only send_chat is timed, not the key lookup before it, and the cast drops
               // fractions: 1999.9 ms is answered as 1999.
               const auto started = std::chrono::steady_clock::now();
               AiResponse response =
                   send_chat(endpoint, kTestMessage, kTestAnswerTokens, app.state.net_client(), kTestTimeout);
               const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - started);
               return answer(response, elapsed.count());
             }});
}

}  // namespace wordloom
