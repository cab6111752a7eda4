#include "service_config.h"

#include <cstdlib>
#include <string_view>

#include "build_config.h"

namespace wordloom {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string without_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Only http and https bases are taken; anything else falls back to the provider's own host.
std::string base_or_default(const char* variable, const char* fallback) {
  std::string value = environment(variable);
  const std::string_view v = value;
  if (v.starts_with("http://") || v.starts_with("https://"))
    return without_trailing_slashes(std::move(value));
  return fallback;
}

}  // namespace

ServiceConfig ServiceConfig::from_environment() {
  ServiceConfig config;
  config.openai_base_url = base_or_default("OPENAI_BASE_URL", kDefaultOpenAiBaseUrl);
  config.anthropic_base_url = base_or_default("ANTHROPIC_BASE_URL", kDefaultAnthropicBaseUrl);
  config.fallback_openai_key = environment("OPENAI_API_KEY");
  config.update_url = environment("WORDLOOM_UPDATE_URL");
  if (config.update_url.empty()) config.update_url = build::kUpdateUrl;
  return config;
}

std::string ServiceConfig::openai_chat_url() const {
  return without_trailing_slashes(openai_base_url) + "/chat/completions";
}

std::string ServiceConfig::anthropic_messages_url() const {
  return without_trailing_slashes(anthropic_base_url) + "/v1/messages";
}

}  // namespace wordloom
