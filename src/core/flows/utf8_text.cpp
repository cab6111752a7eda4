/*
 * Cuts and trims UTF-8 by finding character boundaries from the bit patterns of the bytes.
 * Trimming decodes one character at a time from each end and stops at the first that is not white
 * space or does not decode, so malformed bytes stay in the result.
 */
#include "flows/utf8_text.h"

#include <array>
#include <optional>

namespace wordloom {

namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

bool is_unicode_space(char32_t c) {
  static constexpr std::array<char32_t, 9> kSingles = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                       0x2029, 0x202F, 0x205F, 0x3000};
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  for (char32_t s : kSingles)
    if (c == s) return true;
  return false;
}

// The character starting at `pos` and its length, or nothing when the bytes are not valid UTF-8.
std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || pos + length > text.size()) return std::nullopt;
  // The mask keeps the lead byte's payload: for length 3 it is 0x0F, so E2 80 83 starts as 2 and
  // ends as 0x2003.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) return std::nullopt;
    c = (c << 6) | (byte & 0x3F);
  }
  return std::pair{c, length};
}

// Start of the character that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Needs `end` above 0. The loop steps back over at most three continuation bytes, the longest
  // tail a character can have.
  std::size_t pos = end - 1;
  while (pos > 0 && end - pos < 4 && is_continuation(static_cast<unsigned char>(text[pos]))) --pos;
  return pos;
}

}  // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The early return guarantees that a byte exists at this index.
  std::size_t end = max_bytes;
  // Byte `end` is the first one left out; while it continues a character, that character is cut.
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_at(text, begin);
    if (!decoded || !is_unicode_space(decoded->first)) break;
    begin += decoded->second;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    auto decoded = decode_at(text, start);
    // The decoded length must reach exactly `end`: for 0x20 0x80 it covers only the first byte, so
    // the stray byte is not trimmed along with the space.
    if (!decoded || start + decoded->second != end || !is_unicode_space(decoded->first)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace wordloom
