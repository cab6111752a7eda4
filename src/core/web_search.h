#pragma once
// search_google's list of search links and the address check that guards the opener.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace wordloom {

inline constexpr const char* kGoogleSearchUrl = "https://www.google.com/search?q=";

// Percent-encoding with RFC 3986's unreserved set: letters, digits, "-", ".", "_", "~" stay.
std::string percent_encode(std::string_view text);

// One element per enabled engine of `engines` (the stored customSearchEngines value, if any),
// or the single Google element when none is enabled.
nlohmann::json search_links(std::string_view query, const std::optional<nlohmann::json>& engines);

// Wordloom hands the system opener only web and mail addresses: the scheme must be http, https
// or mailto (any letter case) and the address free of control characters. Returns the reason
// to refuse, or nothing when the address may be opened.
std::optional<std::string> refuse_to_open(std::string_view url);

}  // namespace wordloom
