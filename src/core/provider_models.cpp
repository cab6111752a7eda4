/*
 * Asks a provider's endpoint for its model names and turns the JSON answer into a sorted list. The
 * answer passes a chain of checks, from transport error through size and shape limits to HTTP
 * status and structure, and the first one that fails ends the call with an error text. Single
 * entries that do not fit are skipped instead, so an empty list without an error is possible.
 */
#include "provider_models.h"

#include <algorithm>

#include "ai_request.h"
#include "bounded_json.h"

namespace wordloom {

using nlohmann::json;

namespace {

std::string list_url(const ProviderTarget& target) {
  // Anthropic pages its list (20 by default); one page of the largest size is plenty.
  if (target.kind == ProviderKind::Anthropic) return target.base_url + "/v1/models?limit=1000";
  return target.base_url + "/models";
}

// Every error goes through here because its text may come from the endpoint, which could quote the
// key back.
ModelList failure(std::string text, const ProviderTarget& target) {
  return {{}, without_key(std::move(text), target.key)};
}

}  // namespace

ModelList fetch_model_list(const ProviderTarget& target, HttpClient& client,
                           std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.method = "GET";
  request.url = list_url(target);
  request.headers = provider_headers(target);
  request.timeout = timeout;
  request.max_response_bytes = kModelListLimits.max_bytes;
  HttpResponse response = client.send(request);
  if (!response.answered())
    return failure("Could not reach " + target.base_url + ": " + response.error, target);
  if (!response.error.empty()) return failure("The model list could not be read: " + response.error, target);

  // Runs before the status is looked at, so a problem found here is reported in place of the HTTP
  // code.
  if (std::string problem = json_limits_problem(response.body, kModelListLimits, "the answer");
      !problem.empty())
    return failure("The model list could not be read: " + problem, target);
  // Text that does not parse becomes a discarded value, for which is_object() is false; a failing
  // status then still gets the general message below.
  json body = json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  response.body = std::string();
  if (response.status < 200 || response.status >= 300) {
    const json* error = body.is_object() && body.contains("error") ? &body["error"] : nullptr;
    if (error && error->is_object() && error->contains("message") && (*error)["message"].is_string()) {
      return failure((*error)["message"].get<std::string>(), target);
    }
    return failure("The endpoint answered the model list with HTTP " + response.status_line() + ".", target);
  }
  if (body.is_discarded() || !body.is_object() || !body.contains("data") || !body["data"].is_array()) {
    return failure("The endpoint's answer is not a model list (HTTP " + response.status_line() + ").",
                   target);
  }

  ModelList list;
  for (const json& entry : body["data"]) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) continue;
    const std::string& name = id->get_ref<const std::string&>();
    if (name.empty() || name.size() > kMaxModelNameBytes) continue;
    list.models.push_back(name);
    // Counts names before repeats are removed: if 10 of the first 1000 names repeat earlier ones,
    // the list ends with 990 and later entries are not looked at.
    if (list.models.size() == kMaxListedModels) break;
  }
  std::sort(list.models.begin(), list.models.end());
  list.models.erase(std::unique(list.models.begin(), list.models.end()), list.models.end());
  return list;
}

}  // namespace wordloom
