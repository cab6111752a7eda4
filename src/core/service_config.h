#pragma once
// Where Wordloom's network services live, as this installation configures them. Read from the
// environment at each use, following the providers' own client libraries:
//   OPENAI_BASE_URL     OpenAI-compatible API base, including its version part ("…/v1")
//   ANTHROPIC_BASE_URL  Anthropic API base, without the version part
//   OPENAI_API_KEY      the installation's fallback OpenAI key (used when no key is stored)
//   WORDLOOM_UPDATE_URL the update endpoint (default fixed at build time)
//   WORDLOOM_DOWNLOAD_HOSTS hosts besides the endpoint's own that may serve the download page,
//                       separated by commas (default fixed at build time)

#include <string>
#include <vector>

namespace wordloom {

inline constexpr const char* kDefaultOpenAiBaseUrl = "https://api.openai.com/v1";
inline constexpr const char* kDefaultAnthropicBaseUrl = "https://api.anthropic.com";

struct ServiceConfig {
  // Where requests go when the settings name no endpoint.
  std::string openai_base_url = kDefaultOpenAiBaseUrl;
  std::string anthropic_base_url = kDefaultAnthropicBaseUrl;
  // The providers' own public API: a key is required there, any other endpoint may go without.
  std::string openai_home_url = kDefaultOpenAiBaseUrl;
  std::string anthropic_home_url = kDefaultAnthropicBaseUrl;
  std::string fallback_openai_key;
  std::string update_url;
  std::vector<std::string> download_hosts;

  static ServiceConfig from_environment();

  std::string openai_chat_url() const;         // base + "/chat/completions"
  std::string anthropic_messages_url() const;  // base + "/v1/messages"
};

}  // namespace wordloom
