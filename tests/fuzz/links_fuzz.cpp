// Link extraction on any text: the references lie inside the text in order, taking the inserted
// link markup out of either answer gives the text back, and both answers are well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "link_invariants.h"
#include "links.h"
#include "unicode_text.h"

using namespace wordloom;

namespace {

std::string printable(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string text = to_valid_utf8(input);
  const std::string shown = printable(text);

  const std::vector<LinkReference> references = find_link_references(text);
  const LinkExtraction out = extract_links(input);
  const auto violation = testing::link_invariant_violation(text, references, out);
  FUZZ_CHECK(!violation, *violation + "\n  " + shown);
  for (const LinkReference& r : references)
    FUZZ_CHECK(is_valid_utf8(r.label) && is_valid_utf8(r.url), shown);
  if (!out.error) FUZZ_CHECK(is_valid_utf8(out.result) && is_valid_utf8(out.html), shown);
  return 0;
}
