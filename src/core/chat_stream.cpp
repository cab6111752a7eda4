/*
 * Turns the bytes of a chat answer into growing text, in two layers. ChatStreamReader judges by
 * the first byte that is not white space whether it has a document, which it only stores, or a
 * stream, which it passes to its SseDecoder. The decoder cuts lines, gathers their fields into an
 * event and hands it to on_event within the same call. There the JSON is parsed and its text goes
 * through append to the caller. Once done_ is set nothing more is taken in, and finish must follow
 * the last feed or an unclosed event is lost.
 */
#include "chat_stream.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "command_table.h"
#include "json_lookup.h"
#include "unicode_text.h"

namespace wordloom {

using nlohmann::json;

namespace {

// An error value without a message is written out as the description; writing recurses as deep
// as the value goes, and a stream may nest it as deep as its size allows.
constexpr std::size_t kMaxDescribedNesting = 32;

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

void SseDecoder::feed(std::string_view bytes) {
  while (!bytes.empty() && !overflowed_) {
    // CR and LF may arrive in separate calls. An LF left in place would read as an empty line and
    // dispatch the event too early.
    if (after_cr_ && bytes.front() == '\n') bytes.remove_prefix(1);
    after_cr_ = false;
    const auto end = bytes.find_first_of("\r\n");
    // Without a line end, end is npos and min counts all the remaining bytes. Checking before the
    // append keeps partial_line_ within kMaxEventBytes.
    if (partial_line_.size() + std::min(end, bytes.size()) > kMaxEventBytes) {
      overflow();
      return;
    }
    if (end == std::string_view::npos) {
      partial_line_.append(bytes);
      return;
    }
    if (partial_line_.empty()) {
      line(bytes.substr(0, end));
    } else {
      partial_line_.append(bytes.substr(0, end));
      line(partial_line_);
      partial_line_.clear();
    }
    after_cr_ = bytes[end] == '\r';
    bytes.remove_prefix(end + 1);
  }
}

void SseDecoder::finish() {
  if (overflowed_) return;
  if (!partial_line_.empty()) {
    std::string last;
    last.swap(partial_line_);
    line(last);
  }
  dispatch();
}

void SseDecoder::line(std::string_view text) {
  if (text.empty()) {
    dispatch();
    return;
  }
  if (text.front() == ':') return;  // a comment, often sent to keep the connection alive
  const auto colon = text.find(':');
  const std::string_view field = text.substr(0, colon);
  // A line without a colon is a field name with an empty value. Only one space is dropped after
  // the colon, so two spaces leave one in the value.
  std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "event") {
    event_.type = value;
  } else if (field == "data") {
    if (event_.data.size() + 1 + value.size() > kMaxEventBytes) {
      overflow();
      return;
    }
    // The flag, not the length of the data, decides on the newline: an empty "data:" followed by
    // "data: b" gives "\nb".
    if (has_data_) event_.data += '\n';
    event_.data.append(value);
    has_data_ = true;
  }
}

void SseDecoder::overflow() {
  overflowed_ = true;
  // A fresh string gives up the large buffer, which clear() would usually keep.
  partial_line_ = std::string();
  event_ = Event{};
  has_data_ = false;
}

// An event without data lines is not delivered, but its name is still forgotten, so it cannot
// carry over to the next event.
void SseDecoder::dispatch() {
  if (has_data_) {
    if (event_.type.empty()) event_.type = "message";
    sink_(event_);
  }
  event_ = Event{};
  has_data_ = false;
}

// The sink captures this, so the reader must stay where it was built; its atomic members already
// rule out copying and moving.
ChatStreamReader::ChatStreamReader(Kind kind, std::function<void(std::string_view text)> on_text,
                                   std::function<bool()> halted)
    : kind_(kind),
      on_text_(std::move(on_text)),
      halted_(std::move(halted)),
      decoder_([this](const SseDecoder::Event& e) { on_event(e); }) {}

void ChatStreamReader::feed(std::string_view bytes) {
  if (mode_ == Mode::Undecided) {
    // White space before the first byte says nothing yet; "{" or "[" is a document.
    std::size_t first = 0;
    while (first < bytes.size() && is_white_space(bytes[first])) ++first;
    if (first == bytes.size()) return;
    mode_ = bytes[first] == '{' || bytes[first] == '[' ? Mode::Document : Mode::Stream;
    bytes.remove_prefix(first);
  }
  if (mode_ == Mode::Document) {
    if (done()) return;
    // Kept to one byte over the limit, which is enough for reading it to refuse it.
    const std::size_t room = kChatAnswerLimits.max_bytes + 1 - document_.size();
    // done_ is set as soon as the room is used up, so room is at least 1 here and the subtraction
    // cannot wrap.
    document_.append(bytes.substr(0, room));
    answer_bytes_ += std::min(room, bytes.size());
    if (bytes.size() >= room) done_ = true;
    return;
  }
  if (head_.size() < kKeptHeadBytes) head_.append(bytes.substr(0, kKeptHeadBytes - head_.size()));
  if (done()) return;
  decoder_.feed(bytes);
  // An end or error found earlier in the same bytes wins over an overflow after it.
  if (decoder_.overflowed() && !done()) {
    unreadable_ = "an event of the stream is larger than " + size_text(SseDecoder::kMaxEventBytes);
    done_ = true;
  }
}

void ChatStreamReader::finish() {
  if (mode_ == Mode::Stream && !done()) decoder_.finish();
}

void ChatStreamReader::append(std::string_view piece) {
  if (piece.empty()) return;
  if (text_.size() + piece.size() > kMaxAnswerTextBytes) {
    // text_ never exceeds the limit, so the difference cannot wrap. A piece that fits exactly is
    // not too long.
    piece = utf8_prefix(piece, kMaxAnswerTextBytes - text_.size());
    too_long_ = true;
    done_ = true;
    if (piece.empty()) return;
  }
  text_.append(piece);
  answer_bytes_ += piece.size();
  if (on_text_) on_text_(piece);
}

void ChatStreamReader::on_event(const SseDecoder::Event& event) {
  // A halt skips the event without setting done_, so done() alone does not tell that text was left
  // out.
  if (done() || (halted_ && halted_())) return;  // nothing after the end, a failure or a halt counts
  if (kind_ == Kind::OpenAi) {
    std::string_view data = event.data;
    while (!data.empty() && is_white_space(data.back())) data.remove_suffix(1);
    // The marker is not JSON, so it has to be caught before parsing.
    if (data == "[DONE]") {
      ended_ = done_ = true;
      return;
    }
  }
  auto parsed = parse_bounded_json(event.data, kStreamEventLimits, "an event of the stream");
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    unreadable_ = std::move(*problem);
    done_ = true;
    return;
  }
  json& body = std::get<json>(parsed);
  if (const json* error = json_member(body, "error")) {
    const json* message = json_member(*error, "message");
    if (message && message->is_string())
      error_ = message->get<std::string>();
    else if (nested_deeper_than(*error, kMaxDescribedNesting))
      error_ = "the provider reported an error nested too deeply to show";
    else
      error_ = error->dump();
    done_ = true;
    return;
  }
  if (kind_ == Kind::OpenAi) {
    append(json_text_at(body, {"choices", "0", "delta", "content"}));
    return;
  }
  // The JSON's own type decides, not the event name from the stream. Deltas other than text_delta
  // add nothing.
  const std::string_view type = json_text_at(body, {"type"});
  if (type == "content_block_delta") {
    if (json_text_at(body, {"delta", "type"}) == "text_delta") append(json_text_at(body, {"delta", "text"}));
  } else if (type == "content_block_start") {
    append(json_text_at(body, {"content_block", "text"}));
  } else if (type == "message_stop") {
    ended_ = done_ = true;
  }
}

}  // namespace wordloom
