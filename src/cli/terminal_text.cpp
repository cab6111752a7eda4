/*
 * Output passes byte by byte through put, which both overflow and xsputn feed, so a character
 * split between writes is judged like a whole one. ControlEscaping swaps this filter into a stream
 * and puts the original buffer back when destroyed.
 */
#include "cli/terminal_text.h"

namespace wordloom {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void write_escape(std::streambuf& target, const char* prefix, unsigned char value) {
  target.sputn(prefix, static_cast<std::streamsize>(std::char_traits<char>::length(prefix)));
  target.sputc(kHex[value >> 4]);
  target.sputc(kHex[value & 0xf]);
}

bool is_c0_or_del(unsigned char byte) { return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f; }

}  // namespace

ControlEscapingBuffer::~ControlEscapingBuffer() { release_held(); }

void ControlEscapingBuffer::release_held() {
  if (!holding_c2_) return;
  holding_c2_ = false;
  target_->sputc(static_cast<char>(0xc2));
}

void ControlEscapingBuffer::put(unsigned char byte) {
  if (holding_c2_) {
    holding_c2_ = false;
    if (byte >= 0x80 && byte <= 0x9f) {
      write_escape(*target_, "\\u00", byte);
      return;
    }
    // The held byte goes out first, then the new byte is judged by itself: C2 1B gives C2 followed
    // by "\x1b".
    target_->sputc(static_cast<char>(0xc2));
  }
  if (byte == 0xc2) {
    holding_c2_ = true;
  } else if (is_c0_or_del(byte)) {
    write_escape(*target_, "\\x", byte);
  } else {
    target_->sputc(static_cast<char>(byte));
  }
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  put(static_cast<unsigned char>(traits_type::to_char_type(ch)));
  return ch;
}

std::streamsize ControlEscapingBuffer::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) put(static_cast<unsigned char>(text[i]));
  return count;
}

// A held 0xC2 stays held here, since a flush may fall between the two bytes of a character.
int ControlEscapingBuffer::sync() { return target_->pubsync(); }

ControlEscaping::ControlEscaping(std::ostream& stream, bool escape)
    : stream_(stream), original_(stream.rdbuf()), buffer_(original_) {
  if (escape) stream_.rdbuf(&buffer_);
}

ControlEscaping::~ControlEscaping() {
  stream_.flush();
  // Must happen before buffer_ is destroyed, or the stream would point at a dead buffer; a byte
  // still held is written after this, by buffer_'s destructor.
  stream_.rdbuf(original_);
}

}  // namespace wordloom
