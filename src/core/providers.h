#pragma once
// The two kinds of AI provider Wordloom speaks to, and what makes one usable: its endpoint
// address (settings, then environment, then the provider's own host), its key and its model,
// each with one default. The AI engine, the settings commands and the Providers tab share these.

#include <optional>
#include <string>
#include <string_view>

#include "json_store.h"
#include "provider_keys.h"
#include "service_config.h"

namespace wordloom {

inline constexpr const char* kDefaultOpenAiModel = "gpt-4o";
inline constexpr const char* kDefaultAnthropicModel = "claude-3-5-sonnet-20241022";

// Longest endpoint address and key the settings accept; far beyond any real one.
inline constexpr std::size_t kMaxEndpointLength = 2048;
inline constexpr std::size_t kMaxKeyLength = 4096;

// "anthropic" (exactly) selects Anthropic; every other name the OpenAI-compatible kind.
ProviderKind provider_kind(std::string_view name);
std::string_view provider_id(ProviderKind kind);  // "openai" or "anthropic"
std::string_view default_model(ProviderKind kind);
// How the settings window names a kind: "OpenAI-compatible" or "Anthropic".
std::string_view provider_label(ProviderKind kind);

// A text member of the store, "" when it is absent or not a text.
std::string stored_text(const JsonStore& store, std::string_view member);

// The settings members of one provider.
struct ProviderMembers {
  std::string_view key;
  std::string_view base_url;
  std::string_view model;
};
ProviderMembers provider_members(ProviderKind kind);

// What an empty endpoint field means: the environment's address, else the provider's own host.
std::string default_base_url(ProviderKind kind, const ServiceConfig& services);

// Why an endpoint address cannot be used, or nothing when it can (the empty text included).
std::optional<std::string> endpoint_problem(std::string_view address);
// Why an API key cannot be kept, or nothing when it can.
std::optional<std::string> key_problem(std::string_view key);

// Scheme, host and port of an http(s) address ("https://host:443"), "" for other addresses.
std::string address_origin(std::string_view address);

// Everything one request to a provider needs.
struct ProviderTarget {
  ProviderKind kind = ProviderKind::OpenAi;
  std::string base_url;
  std::string key;  // may be empty where the endpoint needs none
  std::string model;
  // The provider's own public host: a key is required there and names the provider in messages.
  bool own_host = true;

  // How messages name the endpoint: "OpenAI", "Anthropic" or "The endpoint at <address>".
  std::string display_name() const;
  // Whether a request may be sent: a key, or an endpoint that is not the provider's own host.
  bool ready() const { return !key.empty() || !own_host; }
};

// Values the caller puts in place of the stored ones (the Providers tab tests unsaved fields).
struct ProviderOverrides {
  std::optional<std::string> base_url;  // "" = the default address
  std::optional<std::string> key;       // "" = no key (the OpenAI fallback key still applies)
  std::optional<std::string> model;     // "" = the stored model, else the default
};

// The target for `kind` from the store, the key store and the environment; an error text when
// the stored or given address is unusable.
struct ResolvedTarget {
  std::optional<ProviderTarget> target;
  std::string error;
  KeyLocation key_location = KeyLocation::Absent;
};
ResolvedTarget resolve_provider(ProviderKind kind, const JsonStore& store, ProviderKeys& keys,
                                const ServiceConfig& services, const ProviderOverrides& overrides = {});

// Whether the provider the floating window's actions use (`defaultProvider`) can be sent a request
// now: its endpoint address is usable, and it has a key where one is required. Until then an
// action can only answer "no key", so the start line and the floating window ask to connect one.
bool default_provider_usable(const JsonStore& store, ProviderKeys& keys, const ServiceConfig& services);

}  // namespace wordloom
