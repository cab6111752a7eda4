/*
 * Turns a query into search links and decides whether an address may go to the system opener. The
 * query is percent-encoded before it enters an engine's address, while the title shows it as
 * typed. Stored engine settings are read leniently: an entry of the wrong shape is passed over
 * instead of failing the search. The functions keep no state between calls, and building links
 * does not run the address check.
 */
#include "web_search.h"

#include <algorithm>

#include "unicode_text.h"

namespace wordloom {

using nlohmann::json;

namespace {

// ASCII classes, independent of the process locale (the desktop shell sets one).
bool is_ascii_alpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_alnum(char c) {
  return is_ascii_alpha(c) || (c >= '0' && c <= '9');
}

json search_element(std::string_view query, const std::string& name, std::string url) {
  json element = json::object();
  element["title"] = "Search \"" + std::string(query) + "\" on " + name;
  element["url"] = std::move(url);
  element["snippet"] = "Click to open " + name + " search in your browser";
  return element;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // Unsigned, so that a byte from 0x80 up gives table indexes from 0 to 15. UTF-8 text is
    // encoded byte by byte: "é" (C3 A9) becomes "%C3%A9", and a space "%20".
    const auto c = static_cast<unsigned char>(ch);
    if (is_ascii_alnum(ch) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

json search_links(std::string_view query, const std::optional<json>& engines) {
  json list = json::array();
  if (engines && engines->is_array()) {
    std::optional<std::string> encoded;
    for (const json& engine : *engines) {
      if (!engine.is_object()) continue;
      auto enabled = engine.find("enabled");
      // Only a JSON true enables an engine; get<bool> would throw on another type, so the type is
      // tested first.
      if (enabled == engine.end() || !enabled->is_boolean() || !enabled->get<bool>()) continue;
      // Encoded at the first enabled engine and reused for the later ones.
      if (!encoded) encoded = percent_encode(query);
      auto name = engine.find("name");
      auto url = engine.find("url");
      const std::string engine_name =
          name != engine.end() && name->is_string() ? name->get<std::string>() : "Search";
      const std::string address = url != engine.end() && url->is_string()
                                      ? replace_all(url->get_ref<const std::string&>(), "{{query}}", *encoded)
                                      : std::string();
      list.push_back(search_element(query, engine_name, address));
    }
  }
  // Also reached when the stored value is missing or not an array, so the result is never empty.
  if (list.empty()) list.push_back(search_element(query, "Google", kGoogleSearchUrl + percent_encode(query)));
  return list;
}

std::optional<std::string> refuse_to_open(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) {
        // Without the cast, bytes of UTF-8 letters would be negative where char is signed and
        // count as control characters.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
      })) {
    return "the address contains control characters";
  }
  const auto colon = url.find(':');
  // Without a colon the scheme stays empty and is refused below. "example.com:80/x" gives the
  // scheme "example.com", which is well formed but not on the list.
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  const bool well_formed =
      !scheme.empty() && is_ascii_alpha(scheme[0]) && std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.';
      });
  if (!well_formed) return "the address has no scheme";
  // Lowered by hand, so the process locale has no say in the comparison: "HTTPS" matches "https".
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    return "the scheme `" + shorten_for_message(scheme, 32) + "` is not opened";
  }
  return std::nullopt;
}

}  // namespace wordloom
