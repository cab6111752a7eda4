#pragma once
// Writes an answer while it streams in so that the screen ends up showing exactly the final,
// trimmed answer: white space before the first visible character never shows, and white space
// waits until more visible text follows it (the answer's trailing white space never shows).

#include <iosfwd>
#include <string>
#include <string_view>

namespace wordloom {

class TrimmedEcho {
 public:
  explicit TrimmedEcho(std::ostream& out) : out_(out) {}

  // Takes the next piece of the answer; writes and flushes what is certain to stay.
  void add(std::string_view piece);
  // Writes what the final answer holds beyond the text written so far (all of it when no piece
  // came). An answer that does not continue the written text is left alone.
  void finish(std::string_view final_answer);

  const std::string& written() const { return written_; }

 private:
  void write(std::string_view text);

  std::ostream& out_;
  std::string written_;
  // White space not written yet, and the first bytes of a character split between pieces.
  std::string held_;
};

}  // namespace wordloom
