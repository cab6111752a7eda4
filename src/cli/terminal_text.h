#pragma once
// What reaches a terminal from outside (an AI answer, a provider's error) must not steer it: an
// escape sequence could set the window title, write the clipboard (OSC 52) or clear the screen.
// On a terminal, control characters are shown as visible escapes instead.

#include <ostream>
#include <streambuf>

namespace wordloom {

// A stream buffer that passes text on to `target`, writing each control character except line
// feed and tab as a visible escape: C0 and DEL as "\x1b", C1 (U+0080–U+009F, in UTF-8) as
// "\u009b". A UTF-8 lead byte split from its next byte across writes is held until that byte.
class ControlEscapingBuffer final : public std::streambuf {
 public:
  explicit ControlEscapingBuffer(std::streambuf* target) : target_(target) {}
  ~ControlEscapingBuffer() override;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void put(unsigned char byte);
  void release_held();

  std::streambuf* target_;
  bool holding_c2_ = false;
};

// While it lives, `stream` writes through a ControlEscapingBuffer (when `escape` is true).
class ControlEscaping {
 public:
  ControlEscaping(std::ostream& stream, bool escape);
  ~ControlEscaping();
  ControlEscaping(const ControlEscaping&) = delete;
  ControlEscaping& operator=(const ControlEscaping&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* original_;
  ControlEscapingBuffer buffer_;
};

}  // namespace wordloom
