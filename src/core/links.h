#pragma once
// extract_links: turns "Label: URL" and "Label (URL)" references in a text into links, answering a
// plain-text version ("Label (https://…)") and an HTML document with anchors. Only the references
// change: every character outside them comes back as it was.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wordloom {

inline constexpr const char* kNoLinksFoundMessage =
    "No labeled URLs found. Please use format: \"Label: URL\" or \"Label (URL)\"";

struct LinkExtraction {
  std::string result;  // plain text
  std::string html;    // the HTML document; empty when nothing was found
  std::optional<std::string> error;

  // {"result", "html"} or {"result": "", "error"}.
  nlohmann::json to_json() const;
};

// Pure computation on `text` (which should be UTF-8; ill-formed bytes are read as U+FFFD).
LinkExtraction extract_links(std::string_view text);

// One reference found in the text: the piece [begin, end) in bytes that is rewritten, its label and
// its completed address. The piece starts at the label (or at the quote around it) and ends after
// the address, or after the ")" that closes it; punctuation that ends a sentence after a colon-form
// address stays outside it.
struct LinkReference {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t pivot = 0;  // the ":" or "(" between the label and the address
  std::string label;
  std::string url;
  bool operator==(const LinkReference&) const = default;
};

// The references of both forms, left to right, without overlaps. `text` must be valid UTF-8.
std::vector<LinkReference> find_link_references(std::string_view text);

// "<", ">", "&" and the double quote as character references.
std::string escape_html(std::string_view text);

}  // namespace wordloom
