/*
 * Builds the service addresses, key and host list from environment variables, with a default for
 * each but the key. from_environment reads them anew on every call and keeps nothing between
 * calls; the two URL methods then append a fixed path to the base held in the object.
 */
#include "service_config.h"

#include <cstdlib>
#include <string_view>

#include "build_config.h"

namespace wordloom {

namespace {

// An unset variable and one set to nothing both give "", so callers treat them alike.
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

// "a.example, b.example" as its names, without spaces and empty entries.
std::vector<std::string> comma_list(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    // The last name has no comma after it. Without this stop, npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

}  // namespace

ServiceConfig ServiceConfig::from_environment() {
  ServiceConfig config;
  config.openai_base_url = base_or_default("OPENAI_BASE_URL", kDefaultOpenAiBaseUrl);
  config.anthropic_base_url = base_or_default("ANTHROPIC_BASE_URL", kDefaultAnthropicBaseUrl);
  config.fallback_openai_key = environment("OPENAI_API_KEY");
  config.update_url = environment("WORDLOOM_UPDATE_URL");
  if (config.update_url.empty()) config.update_url = build::kUpdateUrl;
  const std::string hosts = environment("WORDLOOM_DOWNLOAD_HOSTS");
  // Only an empty variable selects the built-in list: "," is not empty and gives no hosts at all.
  config.download_hosts = comma_list(hosts.empty() ? build::kDownloadHosts : hosts);
  return config;
}

std::string ServiceConfig::openai_chat_url() const {
  return without_trailing_slashes(openai_base_url) + "/chat/completions";
}

std::string ServiceConfig::anthropic_messages_url() const {
  return without_trailing_slashes(anthropic_base_url) + "/v1/messages";
}

}  // namespace wordloom
