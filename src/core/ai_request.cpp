#include "ai_request.h"

#include "json_error.h"
#include "unicode_text.h"

namespace wordloom {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxDescriptionBytes = 300;
constexpr std::size_t kMinRedactedKeyLength = 8;

std::string stored_string(const JsonStore& store, std::string_view key) {
  auto value = store.get(key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A key must never reach the user's screen or the log, even if a server echoes it back.
std::string without_key(std::string text, const std::string& key) {
  if (key.size() < kMinRedactedKeyLength || text.find(key) == std::string::npos) return text;
  return replace_all(text, key, "[redacted]");
}

template <class Json>
Json* member(Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

json* first_element(json* array) {
  if (!array || !array->is_array() || array->empty()) return nullptr;
  return &array->front();
}

// choices[0].message.content (OpenAI) or content[0].text (Anthropic); "" when any step is missing.
std::string answer_text(json& body, bool anthropic) {
  json* text = nullptr;
  if (anthropic) {
    json* block = first_element(member(body, "content"));
    text = block ? member(*block, "text") : nullptr;
  } else {
    json* choice = first_element(member(body, "choices"));
    json* message = choice ? member(*choice, "message") : nullptr;
    text = message ? member(*message, "content") : nullptr;
  }
  if (!text || !text->is_string()) return "";
  return std::move(text->get_ref<std::string&>());
}

std::string describe_parse_error(const std::exception& e) {
  return json_error_text(e, kMaxDescriptionBytes);
}

HttpRequest build_http_request(const AiRequest& request, bool anthropic, const std::string& key,
                               const std::string& model, const AiEngineOptions& options) {
  json user = json::object();
  user["role"] = "user";
  user["content"] = build_user_message(request.prompt, request.text);

  json body = json::object();
  body["model"] = model;
  body["max_tokens"] = kMaxAnswerTokens;

  HttpRequest http;
  http.method = "POST";
  http.timeout = options.timeout;
  if (anthropic) {
    body["system"] = kSystemInstruction;
    body["messages"] = json::array();
    body["messages"].push_back(std::move(user));
    http.url = options.services.anthropic_messages_url();
    http.headers = {{"x-api-key", key}, {"anthropic-version", kAnthropicVersion}};
  } else {
    json system = json::object();
    system["role"] = "system";
    system["content"] = kSystemInstruction;
    body["messages"] = json::array();
    body["messages"].push_back(std::move(system));
    body["messages"].push_back(std::move(user));
    body["temperature"] = kOpenAiTemperature;
    http.url = options.services.openai_chat_url();
    http.headers = {{"Authorization", "Bearer " + key}};
  }
  http.headers.emplace_back("Content-Type", "application/json");
  http.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return http;
}

}  // namespace

json AiResponse::to_json() const {
  json out = json::object();
  out["result"] = result;
  out["error"] = error ? json(*error) : json(nullptr);
  return out;
}

std::string build_user_message(std::string_view prompt, std::string_view text) {
  constexpr std::string_view kPlaceholder = "{{text}}";
  if (prompt.find(kPlaceholder) != std::string_view::npos) return replace_all(prompt, kPlaceholder, text);
  std::string message;
  message.reserve(prompt.size() + 2 + text.size());
  message.append(prompt).append("\n\n").append(text);
  return message;
}

AiResponse run_ai_request(const AiRequest& request, const JsonStore& store, HttpClient& client,
                          const AiEngineOptions& options) {
  const bool anthropic = request.provider == "anthropic";

  std::string key = stored_string(store, anthropic ? "anthropicKey" : "openaiKey");
  if (key.empty() && !anthropic) key = options.services.fallback_openai_key;
  if (key.empty()) {
    return AiResponse::failure("No API key configured for " + std::string(request.provider) +
                               ". Please add it in Settings.");
  }

  std::string model;
  if (request.model) {
    model = *request.model;
  } else {
    auto stored = store.get(anthropic ? "anthropicModel" : "openaiModel");
    model = stored && stored->is_string() ? stored->get<std::string>()
                                          : (anthropic ? kDefaultAnthropicModel : kDefaultOpenAiModel);
  }

  HttpResponse response = client.send(build_http_request(request, anthropic, key, model, options));
  if (!response.answered()) return AiResponse::failure(without_key("Request failed: " + response.error, key));

  const std::string parse_prefix = "Failed to parse response (HTTP " + response.status_line() + "): ";
  if (!response.error.empty()) return AiResponse::failure(without_key(parse_prefix + response.error, key));

  json body;
  try {
    body = json::parse(response.body);
  } catch (const json::exception& e) {
    return AiResponse::failure(without_key(parse_prefix + describe_parse_error(e), key));
  }
  response.body.clear();
  response.body.shrink_to_fit();

  if (const json* error = member(body, "error")) {
    if (const json* message = member(*error, "message"); message && message->is_string()) {
      return AiResponse::failure(without_key(message->get<std::string>(), key));
    }
  }

  std::string answer = answer_text(body, anthropic);
  std::string_view trimmed = trim_white_space(answer);
  if (trimmed.empty()) return AiResponse::failure("The AI returned an empty response. Please try again.");
  if (trimmed.size() == answer.size()) return {std::move(answer), std::nullopt};
  return {std::string(trimmed), std::nullopt};
}

}  // namespace wordloom
