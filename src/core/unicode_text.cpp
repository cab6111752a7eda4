/*
 * Checks, repairs, cuts and trims UTF-8 held as bytes. Validation, repair and trimming step
 * through the text with one strict decoder, whose length 0 marks an ill-formed character. Cutting
 * only looks for continuation bytes and so relies on well-formed input, which is why
 * shorten_for_message repairs the text first. Returned views point into the caller's text.
 */
#include "unicode_text.h"

namespace wordloom {

namespace {

// Decodes one well-formed character at `i`; returns its length in bytes, or 0 when ill-formed.
std::size_t decode(std::string_view s, std::size_t i, char32_t* out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  std::size_t len;
  char32_t c;
  char32_t min;
  // C0 and C1 could begin only overlong forms, and 80 to BF are continuation bytes, so none of
  // them may start a character.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // `min` catches overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *out = c;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    // Plain ASCII runs are the common case.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = decode(text, i, &c);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const std::size_t len = decode(text, i, &c);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // One byte is skipped per U+FFFD, so a cut-off character such as E2 80 gives two of them.
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string shorten_for_message(std::string_view text, std::size_t max_bytes) {
  // The 4 extra bytes keep a character that crosses the limit whole, so it is dropped by the cut
  // instead of becoming U+FFFD.
  std::string valid = to_valid_utf8(text.substr(0, max_bytes + 4));
  // Both sizes count, because repair can lengthen the text: one bad byte becomes three. The
  // ellipsis below comes on top of max_bytes.
  if (valid.size() <= max_bytes && text.size() <= max_bytes) return valid;
  return std::string(utf8_prefix(valid, max_bytes)) + "\xE2\x80\xA6";
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // With a limit of 2, "aé" (three bytes) has a continuation byte at 2, so `end` moves back to 1
  // and "a" is left.
  std::size_t end = max_bytes;
  // Byte `end` is the first one left out; while it continues a character, that character is cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    const std::size_t len = decode(text, begin, &c);
    if (len == 0 || !is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c;
    const std::size_t len = decode(text, start, &c);
    // A failed decode gives 0, which never equals end - start, so `c` is read only once it was
    // set.
    if (len != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // An empty `from` would match again and again without moving `pos` on.
  if (from.empty()) return std::string(text);
  std::size_t pos = 0;
  for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace wordloom
