#include "cli/trimmed_echo.h"

#include <ostream>

#include "unicode_text.h"

namespace wordloom {

namespace {

// How many bytes a UTF-8 sequence starting with `lead` has (1 for a byte that starts none).
std::size_t sequence_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// The length of `text` without a character whose last bytes have not arrived yet.
std::size_t whole_characters(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && text.size() - start < 4) {
    --start;
    const auto byte = static_cast<unsigned char>(text[start]);
    if ((byte & 0xC0) != 0x80) {
      return sequence_length(byte) > text.size() - start ? start : text.size();
    }
  }
  return text.size();
}

}  // namespace

void TrimmedEcho::add(std::string_view piece) {
  held_.append(piece);
  const std::string_view ready(held_.data(), whole_characters(held_));
  const std::string_view visible = trim_white_space(ready);
  if (visible.empty()) {
    // Before the first visible character, white space is dropped; after it, it waits.
    if (written_.empty()) held_.erase(0, ready.size());
    return;
  }
  const std::size_t begin = written_.empty() ? static_cast<std::size_t>(visible.data() - ready.data()) : 0;
  const std::size_t end = static_cast<std::size_t>(visible.data() - ready.data()) + visible.size();
  write(std::string_view(held_).substr(begin, end - begin));
  held_.erase(0, end);
}

void TrimmedEcho::finish(std::string_view final_answer) {
  held_.clear();
  if (final_answer.size() > written_.size() && final_answer.substr(0, written_.size()) == written_) {
    write(final_answer.substr(written_.size()));
  }
}

void TrimmedEcho::write(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  out_.flush();
  written_.append(text);
}

}  // namespace wordloom
