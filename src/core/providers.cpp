/*
 * Decides which address, key and model a request to a provider uses, and checks addresses and
 * keys. resolve_provider is the centre: for each value it prefers the caller's override, then what
 * is stored, then a default, and it stops early only on an unusable address. The address helpers
 * at the top split a URL by hand into host and port; endpoint_problem uses them for checking and
 * address_origin for comparing.
 */
#include "providers.h"

#include <algorithm>
#include <cctype>

namespace wordloom {

namespace {

// The casts to unsigned char matter: std::tolower is undefined for negative values, which bytes
// above 0x7f can be as plain char.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// The address after "http://" or "https://", or nothing for any other scheme.
std::optional<std::string_view> after_scheme(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(address, scheme)) return address.substr(scheme.size());
  }
  return std::nullopt;
}

// Both views point into the address that was split, so they are valid only while that text lives.
struct Authority {
  std::string_view host;
  std::optional<std::string_view> port;  // the text after the host's ':' when there is one
};

// Takes what follows the scheme. "user@host:8080/v1" is cut at the "/" to "user@host:8080", loses
// everything up to the last "@", and gives host "host" and port "8080".
Authority split_authority(std::string_view rest) {
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  Authority parts;
  std::size_t port_colon = std::string_view::npos;
  // The colons inside the brackets belong to the host, so only one right after "]" starts a port:
  // "[::1]:8080" gives host "[::1]", brackets kept, and port "8080".
  if (authority.starts_with('[')) {  // an IPv6 literal
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {authority, std::nullopt};
    if (close + 1 < authority.size() && authority[close + 1] == ':') port_colon = close + 1;
  } else {
    port_colon = authority.find(':');
  }
  parts.host = authority.substr(0, port_colon);
  if (port_colon != std::string_view::npos) parts.port = authority.substr(port_colon + 1);
  return parts;
}

// The limit of five digits also keeps std::stoi within range, so it cannot throw here. "65535"
// passes, "65536" and "0" do not.
bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int number = std::stoi(std::string(port));
  return number >= 1 && number <= 65535;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// A missing member and one that is not a text both read as "", so callers need not tell them
// apart.
std::string stored_text(const JsonStore& store, std::string_view member) {
  auto value = store.get(member);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string_view provider_label(ProviderKind kind) {
  return kind == ProviderKind::Anthropic ? "Anthropic" : "OpenAI-compatible";
}

// Any name other than exactly "anthropic" means OpenAi, including the "" that stored_text gives
// when nothing is set.
ProviderKind provider_kind(std::string_view name) {
  return name == "anthropic" ? ProviderKind::Anthropic : ProviderKind::OpenAi;
}

std::string_view provider_id(ProviderKind kind) {
  return kind == ProviderKind::Anthropic ? "anthropic" : "openai";
}

std::string_view default_model(ProviderKind kind) {
  return kind == ProviderKind::Anthropic ? kDefaultAnthropicModel : kDefaultOpenAiModel;
}

ProviderMembers provider_members(ProviderKind kind) {
  if (kind == ProviderKind::Anthropic) return {"anthropicKey", "anthropicBaseUrl", "anthropicModel"};
  return {"openaiKey", "openaiBaseUrl", "openaiModel"};
}

std::string default_base_url(ProviderKind kind, const ServiceConfig& services) {
  return kind == ProviderKind::Anthropic ? services.anthropic_base_url : services.openai_base_url;
}

// Answers the first problem found, or nothing. An empty address is no problem, because
// resolve_provider replaces it with the default one.
std::optional<std::string> endpoint_problem(std::string_view address) {
  if (address.empty()) return std::nullopt;
  const auto rest = after_scheme(address);
  if (!rest) return "Use an http:// or https:// address.";
  if (std::any_of(address.begin(), address.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return "The address must not contain spaces or line breaks.";
  }
  const Authority authority = split_authority(*rest);
  if (authority.host.empty() || authority.host == "[]") return "The address has no host name.";
  if (authority.port && !valid_port(*authority.port)) return "The port must be between 1 and 65535.";
  if (address.size() > kMaxEndpointLength) {
    return "The address is too long (at most " + std::to_string(kMaxEndpointLength) + " characters).";
  }
  return std::nullopt;
}

// Spaces pass here, unlike in endpoint_problem, and so does an empty key, which stands for no key.
std::optional<std::string> key_problem(std::string_view key) {
  if (std::any_of(key.begin(), key.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return "The API key must be one line without control characters.";
  }
  if (key.size() > kMaxKeyLength) {
    return "The API key is too long (at most " + std::to_string(kMaxKeyLength) + " characters).";
  }
  return std::nullopt;
}

std::string address_origin(std::string_view address) {
  const auto rest = after_scheme(address);
  if (!rest) return "";
  const Authority authority = split_authority(*rest);
  const bool secure = starts_with_ignoring_case(address, "https://");
  const std::string_view port = authority.port ? *authority.port : (secure ? "443" : "80");
  return std::string(secure ? "https://" : "http://") + lower(authority.host) + ":" + std::string(port);
}

std::string ProviderTarget::display_name() const {
  if (own_host) return kind == ProviderKind::Anthropic ? "Anthropic" : "OpenAI";
  return "The endpoint at " + base_url;
}

// On an unusable address the result carries only the error and no target, so callers must check
// `target` before using it.
ResolvedTarget resolve_provider(ProviderKind kind, const JsonStore& store, ProviderKeys& keys,
                                const ServiceConfig& services, const ProviderOverrides& overrides) {
  const ProviderMembers members = provider_members(kind);
  ResolvedTarget resolved;
  ProviderTarget target;
  target.kind = kind;

  // An override that is present but empty still wins over the stored address, and leads to the
  // default one below.
  target.base_url = overrides.base_url ? *overrides.base_url : stored_text(store, members.base_url);
  if (auto problem = endpoint_problem(target.base_url)) {
    resolved.error = "The " +
                     std::string(kind == ProviderKind::Anthropic ? "Anthropic" : "OpenAI-compatible") +
                     " endpoint address is not usable: " + *problem;
    return resolved;
  }
  while (target.base_url.ends_with('/')) target.base_url.pop_back();
  // Trailing slashes are gone by now, so paths such as "/models" can be appended directly. The
  // check above requires a host, so stripping cannot eat into the scheme.
  if (target.base_url.empty()) target.base_url = default_base_url(kind, services);
  const std::string& home =
      kind == ProviderKind::Anthropic ? services.anthropic_home_url : services.openai_home_url;
  target.own_host = address_origin(target.base_url) == address_origin(home);

  // An override, even an empty one, keeps the stored key from being read. It has not been saved
  // yet, so the location tells where saving would put it.
  if (overrides.key) {
    target.key = *overrides.key;
    resolved.key_location = target.key.empty() ? KeyLocation::Absent : keys.save_location();
  } else {
    // This can write: stored() may move a key from the settings file into the keyring and save the
    // file.
    StoredKey kept = keys.stored(kind);
    target.key = std::move(kept.value);
    resolved.key_location = kept.location;
  }
  // Also steps in when the override was empty, and then replaces the location set above.
  if (target.key.empty() && kind == ProviderKind::OpenAi && !services.fallback_openai_key.empty()) {
    target.key = services.fallback_openai_key;
    resolved.key_location = KeyLocation::Environment;
  }

  // An empty override counts as none here, unlike for the address and the key. The default model
  // is used only when the stored member is missing or not a text; a stored "" is kept.
  if (overrides.model && !overrides.model->empty()) {
    target.model = *overrides.model;
  } else {
    auto stored = store.get(members.model);
    target.model =
        stored && stored->is_string() ? stored->get<std::string>() : std::string(default_model(kind));
  }
  resolved.target = std::move(target);
  return resolved;
}

// Runs the full resolution without overrides, so it has the same side effects on the stored key as
// a real request.
bool default_provider_usable(const JsonStore& store, ProviderKeys& keys, const ServiceConfig& services) {
  const ResolvedTarget resolved =
      resolve_provider(provider_kind(stored_text(store, "defaultProvider")), store, keys, services);
  return resolved.target && resolved.target->ready();
}

}  // namespace wordloom
