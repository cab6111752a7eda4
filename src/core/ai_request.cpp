#include "ai_request.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string_view>

#include "bounded_json.h"
#include "chat_stream.h"
#include "json_lookup.h"
#include "pcre_regex.h"
#include "unicode_text.h"

namespace wordloom {

using nlohmann::json;

namespace {

constexpr char kRedacted[] = "[redacted]";

// Tokens shaped like the providers' keys ("sk-…", "sk-ant-…", "sk-proj-…"), masked ones included: a
// provider may quote back another key than the configured one, or a part of it.
const Regex& key_shaped_tokens() {
  static const Regex pattern(R"((?<![\w-])sk-[\w*.\-]*[\w*]{2})");
  return pattern;
}

json* first_element(json* array) {
  if (!array || !array->is_array() || array->empty()) return nullptr;
  return &array->front();
}

// choices[0].message.content (OpenAI) or content[0].text (Anthropic); "" when any step is missing.
std::string answer_text(json& body, bool anthropic) {
  json* text = nullptr;
  if (anthropic) {
    json* block = first_element(json_member(body, "content"));
    text = block ? json_member(*block, "text") : nullptr;
  } else {
    json* choice = first_element(json_member(body, "choices"));
    json* message = choice ? json_member(*choice, "message") : nullptr;
    text = message ? json_member(*message, "content") : nullptr;
  }
  if (!text || !text->is_string()) return "";
  return std::move(text->get_ref<std::string&>());
}

// What to say for a refusal by its status: the kind, then the sentence after the endpoint's name
// and " (HTTP n)".
struct StatusHint {
  long status;
  const char* kind;
  const char* before_code;
  const char* after_code;
};

constexpr StatusHint kStatusHints[] = {
    {401, "key", " refused the API key", ". Check the key in Settings → Providers."},
    {403, "key", " refused the API key", ". Check the key in Settings → Providers."},
    {429, "rate-limit", " is limiting requests", ". Wait a moment, then try again."},
    {500, "server", " had an internal error", ". Try again; if it keeps failing, the provider may be down."},
    {502, "server", " could not be reached through its gateway", ". Try again in a moment."},
    {503, "overloaded", " is overloaded right now", ". Try again in a moment."},
    {504, "server", " took too long to answer through its gateway", ". Try again in a moment."},
    {529, "overloaded", " is overloaded right now", ". Try again in a moment."},
};

// A refused request the user can act on: which kind, and what to say about it. A refused key
// comes first; then an unknown model, which providers also name in the body of other statuses.
void classify_failure(AiResponse& response, long status, const json& body, const ProviderTarget& target) {
  const std::string code = " (HTTP " + std::to_string(status) + ")";
  const auto* hint = std::find_if(std::begin(kStatusHints), std::end(kStatusHints),
                                  [status](const StatusHint& h) { return h.status == status; });
  const bool known = hint != std::end(kStatusHints);
  const bool model_unknown = status == 404 || json_text_at(body, {"error", "code"}) == "model_not_found" ||
                             json_text_at(body, {"error", "type"}) == "not_found_error";
  if (model_unknown && !(known && std::string_view(hint->kind) == "key")) {
    response.error_kind = "model";
    response.error_hint = "The model \"" + target.model + "\" is not available at " + target.base_url + code +
                          ". Pick another model in Settings → Providers.";
  } else if (known) {
    response.error_kind = hint->kind;
    response.error_hint = target.display_name() + hint->before_code + code + hint->after_code;
  }
}

HttpRequest build_http_request(const ProviderTarget& target, std::string_view user_message, int max_tokens,
                               std::chrono::milliseconds timeout, bool stream) {
  const bool anthropic = target.kind == ProviderKind::Anthropic;
  json user = json::object();
  user["role"] = "user";
  user["content"] = user_message;

  json body = json::object();
  body["model"] = target.model;
  body["max_tokens"] = max_tokens;
  if (stream) body["stream"] = true;

  HttpRequest http;
  http.method = "POST";
  http.timeout = timeout;
  http.headers = provider_headers(target);
  if (anthropic) {
    body["system"] = kSystemInstruction;
    body["messages"] = json::array();
    body["messages"].push_back(std::move(user));
    http.url = target.base_url + "/v1/messages";
  } else {
    json system = json::object();
    system["role"] = "system";
    system["content"] = kSystemInstruction;
    body["messages"] = json::array();
    body["messages"].push_back(std::move(system));
    body["messages"].push_back(std::move(user));
    body["temperature"] = kOpenAiTemperature;
    http.url = target.base_url + "/chat/completions";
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
  if (error_kind) out["errorKind"] = *error_kind;
  if (error_hint) out["errorHint"] = *error_hint;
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

std::string without_key(std::string text, std::string_view key) {
  if (!key.empty() && text.find(key) != std::string::npos) text = replace_all(text, key, kRedacted);
  // Should the engine give up on the pattern, no text is safer than a key.
  return key_shaped_tokens().replace_all(text, kRedacted).value_or(std::string(kRedacted));
}

std::vector<std::pair<std::string, std::string>> provider_headers(const ProviderTarget& target) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (target.kind == ProviderKind::Anthropic) {
    if (!target.key.empty()) headers.emplace_back("x-api-key", target.key);
    headers.emplace_back("anthropic-version", kAnthropicVersion);
  } else if (!target.key.empty()) {
    headers.emplace_back("Authorization", "Bearer " + target.key);
  }
  return headers;
}

namespace {

AiResponse connection_failure(const ProviderTarget& target, const std::string& error) {
  AiResponse failure = AiResponse::failure(without_key("Request failed: " + error, target.key));
  failure.error_kind = "connection";
  failure.error_hint = "Could not reach " + target.base_url + ".";
  return failure;
}

AiResponse trimmed_answer(std::string answer) {
  std::string_view trimmed = trim_white_space(answer);
  if (trimmed.empty()) return AiResponse::failure(kEmptyAnswerMessage);
  if (trimmed.size() == answer.size()) return {std::move(answer), std::nullopt, {}, {}};
  return {std::string(trimmed), std::nullopt, {}, {}};
}

// The answer of an exchange whose body is one JSON document (the provider's answer or its error).
AiResponse document_answer(const ProviderTarget& target, HttpResponse& response) {
  const std::string& key = target.key;
  if (!response.answered()) return connection_failure(target, response.error);

  const std::string parse_prefix = "Failed to parse response (HTTP " + response.status_line() + "): ";
  json body;
  AiResponse failure;
  if (!response.error.empty()) {
    failure = AiResponse::failure(without_key(parse_prefix + response.error, key));
  } else {
    auto parsed = parse_bounded_json(response.body, kChatAnswerLimits, "the response body");
    if (auto* problem = std::get_if<std::string>(&parsed))
      failure = AiResponse::failure(without_key(parse_prefix + *problem, key));
    else
      body = std::move(std::get<json>(parsed));
  }
  response.body.clear();
  response.body.shrink_to_fit();

  if (!failure.error) {
    if (const json* error = json_member(body, "error")) {
      if (const json* message = json_member(*error, "message"); message && message->is_string()) {
        failure = AiResponse::failure(without_key(message->get<std::string>(), key));
      }
    }
  }
  if (failure.error) {
    classify_failure(failure, response.status, body, target);
    return failure;
  }
  return trimmed_answer(answer_text(body, target.kind == ProviderKind::Anthropic));
}

// A failure that keeps the text received before it.
AiResponse partial_failure(std::string_view partial, std::string error) {
  AiResponse failure = AiResponse::failure(std::move(error));
  failure.result = std::string(trim_white_space(partial));
  return failure;
}

// The answer of a streamed exchange, from what the reader took in and how the exchange ended
// (`timed_out`: why the answer's time limits ended it, or ""). An answer whose end arrived stands,
// whatever the connection did afterwards.
AiResponse streamed_answer(const ProviderTarget& target, HttpResponse& response, ChatStreamReader& reader,
                           bool stopped, const std::string& timed_out) {
  const std::string& key = target.key;
  if (reader.is_document() && !stopped && (timed_out.empty() || reader.done())) {
    // A document cut off by its limit is whole enough to be refused as too large.
    if (reader.done()) response.error.clear();
    response.body = std::move(reader.document());
    return document_answer(target, response);
  }
  if (reader.ended()) return trimmed_answer(reader.text());
  if (reader.error()) {
    AiResponse failure = partial_failure(reader.text(), without_key(*reader.error(), key));
    classify_failure(failure, response.status, json(), target);
    return failure;
  }
  if (reader.too_long()) {
    return partial_failure(reader.text(), kCutOffPrefix + std::string("the answer is longer than ") +
                                              size_text(ChatStreamReader::kMaxAnswerTextBytes));
  }
  if (stopped) {
    AiResponse answer = partial_failure(reader.text(), kStoppedMessage);
    answer.error_kind = kStoppedKind;
    return answer;
  }
  const std::string parse_prefix = "Failed to parse response (HTTP " + response.status_line() + "): ";
  if (reader.unreadable() && response.answered())
    return partial_failure(reader.text(), without_key(parse_prefix + *reader.unreadable(), key));
  if (!timed_out.empty() && reader.text().empty()) return connection_failure(target, timed_out);
  if (!response.answered()) return connection_failure(target, response.error);
  if (!reader.text().empty()) {
    const std::string why = !timed_out.empty()       ? timed_out
                            : response.error.empty() ? "the connection closed before the answer's end"
                                                     : response.error;
    AiResponse failure = partial_failure(reader.text(), without_key(kCutOffPrefix + why, key));
    failure.error_kind = "connection";
    return failure;
  }
  // Neither a stream nor a document: described as the same bytes answered in one piece would be.
  if (response.error.empty()) response.body = reader.head();
  return document_answer(target, response);
}

}  // namespace

AiResponse send_chat(const ProviderTarget& target, std::string_view user_message, int max_tokens,
                     HttpClient& client, std::chrono::milliseconds timeout, const AiStream* stream) {
  HttpRequest http = build_http_request(target, user_message, max_tokens, timeout, stream != nullptr);
  if (!stream) {
    http.max_response_bytes = kChatAnswerLimits.max_bytes;
    HttpResponse response = client.send(http);
    return document_answer(target, response);
  }

  const auto kind = target.kind == ProviderKind::Anthropic ? ChatStreamReader::Kind::Anthropic
                                                           : ChatStreamReader::Kind::OpenAi;
  // Asked on the sending thread and, with some clients, on a watching one.
  std::atomic<bool> stopped{false};
  std::function<bool()> stop_now;
  ChatStreamReader reader(kind, stream->on_text, [&] { return stop_now(); });
  // Once the answer is whole, a stop comes too late to change it; once stopped, it stays so.
  stop_now = [&] {
    if (stopped) return true;
    if (reader.done() || !stream->stopped || !stream->stopped()) return false;
    stopped = true;
    return true;
  };
  Pace& pace = stream->pace ? *stream->pace : Pace::real();
  AnswerWatch watch({timeout, stream->longest}, pace.now());
  std::size_t answer_bytes_seen = 0;
  std::string timed_out;  // set once, on the thread that asks should_stop
  http.on_body = [&reader](std::string_view piece) { reader.feed(piece); };
  http.should_stop = [&] {
    if (stop_now()) return true;
    if (!timed_out.empty()) return true;
    const auto now = pace.now();
    if (const std::size_t bytes = reader.answer_bytes(); bytes != answer_bytes_seen || reader.done()) {
      answer_bytes_seen = bytes;
      watch.progressed(now, reader.done());
    }
    if (auto why = watch.overdue(now)) timed_out = std::move(*why);
    return !timed_out.empty();
  };
  HttpResponse response = client.send(http);
  // The last line of a broken exchange is cut short: only a body that ended may end with it.
  if (response.error.empty()) reader.finish();
  return streamed_answer(target, response, reader, stopped, timed_out);
}

AiResponse run_ai_request(const AiRequest& request, const JsonStore& store, ProviderKeys& keys,
                          HttpClient& client, const AiEngineOptions& options, const AiStream* stream) {
  const ProviderKind kind = provider_kind(request.provider);
  ResolvedTarget resolved = resolve_provider(kind, store, keys, options.services);
  if (!resolved.target) return AiResponse::failure(resolved.error);
  ProviderTarget& target = *resolved.target;
  // The page's model override is used unchanged, even when empty.
  if (request.model) target.model = std::string(*request.model);
  if (!target.ready()) {
    AiResponse failure = AiResponse::failure("No API key configured for " + std::string(request.provider) +
                                             ". Please add it in Settings.");
    failure.error_kind = "no-key";
    failure.error_hint = "Connect an AI provider in Settings → Providers.";
    return failure;
  }
  return send_chat(target, build_user_message(request.prompt, request.text), kMaxAnswerTokens, client,
                   options.timeout, stream);
}

}  // namespace wordloom
