#pragma once
// The AI request engine behind run_ai_action: picks provider, endpoint, key and model (providers.h),
// sends one chat request to an OpenAI-compatible or Anthropic endpoint and turns the answer (or
// any failure) into an AIResponse. Stateless; every problem becomes a message for the user.

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answer_watch.h"
#include "flows/pace.h"
#include "json_store.h"
#include "net/http_client.h"
#include "providers.h"
#include "service_config.h"

namespace wordloom {

inline constexpr const char* kSystemInstruction =
    "You are a helpful text assistant. If the original text contains URLs or links, preserve them in your "
    "output. "
    "Return only the processed text without any explanations or markdown formatting unless specifically "
    "asked.";
inline constexpr int kMaxAnswerTokens = 1500;
inline constexpr double kOpenAiTemperature = 0.3;
inline constexpr const char* kAnthropicVersion = "2023-06-01";
inline constexpr const char* kEmptyAnswerMessage = "The AI returned an empty response. Please try again.";
inline constexpr std::chrono::milliseconds kAiRequestTimeout{std::chrono::seconds(60)};
// The error of an answer its caller stopped (`result` holds the text received until then).
inline constexpr const char* kStoppedMessage = "Stopped";
inline constexpr const char* kStoppedKind = "stopped";
// Starts the error of a streamed answer that broke off after some text (kept in `result`).
inline constexpr const char* kCutOffPrefix = "The answer was cut off: ";

// The command's argument; the views point into the decoded call and must outlive the request.
struct AiRequest {
  std::string_view prompt;
  std::string_view text;
  std::string_view provider;
  std::optional<std::string_view> model;
};

struct AiResponse {
  std::string result;
  std::optional<std::string> error;
  // With an error, what the user can do about it: "no-key", "key", "model", "rate-limit",
  // "overloaded", "server" or "connection", and a sentence saying so. `error` keeps the provider's text.
  std::optional<std::string> error_kind;
  std::optional<std::string> error_hint;

  nlohmann::json to_json() const;
  static AiResponse failure(std::string message) { return {"", std::move(message), {}, {}}; }
};

// A streamed request: the answer's text is handed over piece by piece as the provider writes it
// (untrimmed, in order, on the sending thread), and the caller can stop it at any moment. The
// request's timeout is the idle limit of answer_watch.h: the time allowed without answer text.
struct AiStream {
  std::function<void(std::string_view piece)> on_text;
  std::function<bool()> stopped;  // asked every few milliseconds; true closes the connection
  std::chrono::milliseconds longest = kMaxAnswerDuration;  // the whole answer
  Pace* pace = nullptr;                                    // the clock of the limits; null: the real one
};

struct AiEngineOptions {
  ServiceConfig services;
  std::chrono::milliseconds timeout = kAiRequestTimeout;
};

// The prompt with every "{{text}}" replaced by `text`, or the prompt, a blank line and `text`.
std::string build_user_message(std::string_view prompt, std::string_view text);

// With `stream`, the provider is asked to stream its answer (a provider that answers in one piece
// is understood too); the answer is the same either way. A stopped request answers kStoppedMessage
// with the text received so far.
AiResponse run_ai_request(const AiRequest& request, const JsonStore& store, ProviderKeys& keys,
                          HttpClient& client, const AiEngineOptions& options,
                          const AiStream* stream = nullptr);

// One chat request with `user_message` to a resolved target, answered as run_ai_action answers.
AiResponse send_chat(const ProviderTarget& target, std::string_view user_message, int max_tokens,
                     HttpClient& client, std::chrono::milliseconds timeout, const AiStream* stream = nullptr);

// The headers that carry the key and the protocol version of `target`'s kind (none for an empty key).
std::vector<std::pair<std::string, std::string>> provider_headers(const ProviderTarget& target);

// `text` with the key (and anything shaped like an API key) replaced, for messages and the log.
std::string without_key(std::string text, std::string_view key);

}  // namespace wordloom
