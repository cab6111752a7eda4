#pragma once
// The AI request engine behind run_ai_action: picks provider, key and model from the settings
// store, sends one chat request to OpenAI or Anthropic and turns the answer (or any failure)
// into an AIResponse. Stateless; every problem becomes a message for the user.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "json_store.h"
#include "net/http_client.h"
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
inline constexpr const char* kDefaultOpenAiModel = "gpt-4o";
inline constexpr const char* kDefaultAnthropicModel = "claude-3-5-sonnet-20241022";
inline constexpr std::chrono::milliseconds kAiRequestTimeout{std::chrono::seconds(60)};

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

  nlohmann::json to_json() const;
  static AiResponse failure(std::string message) { return {"", std::move(message)}; }
};

struct AiEngineOptions {
  ServiceConfig services;
  std::chrono::milliseconds timeout = kAiRequestTimeout;
};

// The prompt with every "{{text}}" replaced by `text`, or the prompt, a blank line and `text`.
std::string build_user_message(std::string_view prompt, std::string_view text);

AiResponse run_ai_request(const AiRequest& request, const JsonStore& store, HttpClient& client,
                          const AiEngineOptions& options);

}  // namespace wordloom
