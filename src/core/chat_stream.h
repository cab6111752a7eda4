#pragma once
// Reading a streamed chat answer: the server-sent events both providers write (OpenAI's chat
// completion chunks ending with "[DONE]", Anthropic's message events ending with message_stop),
// fed piece by piece as the bytes arrive, cut anywhere. A server that ignores the request to
// stream and answers one JSON document is recognised by its first byte and kept whole instead.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bounded_json.h"

namespace wordloom {

// Splits a byte stream into server-sent events: "event:" and "data:" fields (with or without the
// space after the colon, several data lines joined by "\n"), comments, LF, CRLF or CR line ends.
// A line or an event's data longer than kMaxEventBytes ends the decoding (`overflowed`): nothing
// a provider sends comes near it, and an endless line would otherwise be kept whole.
class SseDecoder {
 public:
  struct Event {
    std::string type;  // "message" when the event names none
    std::string data;
  };
  using Sink = std::function<void(const Event&)>;

  static constexpr std::size_t kMaxEventBytes = kStreamEventLimits.max_bytes;

  explicit SseDecoder(Sink sink) : sink_(std::move(sink)) {}

  void feed(std::string_view bytes);
  // The stream ended: an event not closed by a blank line still counts.
  void finish();
  // A line or an event was longer than kMaxEventBytes; nothing more is decoded.
  bool overflowed() const { return overflowed_; }

 private:
  void line(std::string_view text);
  void dispatch();
  void overflow();

  Sink sink_;
  std::string partial_line_;
  bool after_cr_ = false;  // the last byte was CR: a following LF belongs to the same line end
  Event event_;
  bool has_data_ = false;
  bool overflowed_ = false;
};

// Turns the pieces of one chat answer into its text, as it grows. Each event is read within
// kStreamEventLimits; a document answered instead of a stream is kept up to kChatAnswerLimits
// (one byte more, so that reading it then says it is too large).
class ChatStreamReader {
 public:
  enum class Kind { OpenAi, Anthropic };
  // Once `halted` says true, no more text is taken in (asked before each event).
  ChatStreamReader(Kind kind, std::function<void(std::string_view text)> on_text,
                   std::function<bool()> halted = nullptr);

  void feed(std::string_view bytes);
  void finish();

  // The server answered one JSON document instead of a stream: its bytes, whole.
  bool is_document() const { return mode_ == Mode::Document; }
  std::string& document() { return document_; }
  // The first bytes of a stream (up to kKeptHeadBytes), to describe an answer that was neither.
  const std::string& head() const { return head_; }
  static constexpr std::size_t kKeptHeadBytes = 64 * 1024;
  // An answer of 1500 tokens is a few kilobytes: text beyond this ends the reading (`too_long`),
  // so that a stream of valid events costs no more than an answer in one piece may.
  static constexpr std::size_t kMaxAnswerTextBytes = kChatAnswerLimits.max_bytes;

  // The text received so far, untrimmed.
  const std::string& text() const { return text_; }
  // The stream's own end arrived ("[DONE]" or message_stop); what follows it is ignored.
  bool ended() const { return ended_; }
  // An error the provider reported inside the stream, as its message.
  const std::optional<std::string>& error() const { return error_; }
  // An event whose data could not be read, described; nothing after it is read.
  const std::optional<std::string>& unreadable() const { return unreadable_; }
  // The text reached kMaxAnswerTextBytes (cut there, at a character); nothing after it is read.
  bool too_long() const { return too_long_; }
  // Reading stopped: the stream's end, an error event or an unreadable event arrived, or the
  // document grew too large. Safe to ask from another thread while pieces are fed.
  bool done() const { return done_.load(); }
  // How many bytes of the answer itself arrived: its text, or the document. Comments, pings and
  // other events do not count. Safe to ask from another thread.
  std::size_t answer_bytes() const { return answer_bytes_.load(); }

 private:
  enum class Mode { Undecided, Stream, Document };
  void on_event(const SseDecoder::Event& event);
  void append(std::string_view piece);

  Kind kind_;
  std::function<void(std::string_view)> on_text_;
  std::function<bool()> halted_;
  SseDecoder decoder_;
  Mode mode_ = Mode::Undecided;
  std::string document_;
  std::string head_;
  std::string text_;
  bool ended_ = false;
  bool too_long_ = false;
  std::atomic<bool> done_{false};
  std::atomic<std::size_t> answer_bytes_{0};
  std::optional<std::string> error_;
  std::optional<std::string> unreadable_;
};

}  // namespace wordloom
