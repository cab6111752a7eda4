// Reading streamed chat answers: server-sent events cut anywhere, both providers' event shapes,
// and the answer in one document from a server that does not stream.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_stream.h"
#include "unicode_text.h"

namespace wordloom {
namespace {

// Gives the decoder the whole input in one feed. The call to finish() is needed for input that
// ends without the blank line that closes an event: it delivers what is still held.
std::vector<SseDecoder::Event> decode(std::string_view bytes) {
  std::vector<SseDecoder::Event> events;
  SseDecoder decoder([&](const SseDecoder::Event& e) { events.push_back(e); });
  decoder.feed(bytes);
  decoder.finish();
  return events;
}

// Writes each event as [type|data] with nothing in between, so an unexpected event changes the
// string and no events give an empty one.
std::string describe(const std::vector<SseDecoder::Event>& events) {
  std::string out;
  for (const auto& e : events) out += "[" + e.type + "|" + e.data + "]";
  return out;
}

TEST(SseDecoder, FieldsLineEndsAndComments) {
  struct Case {
    const char* bytes;
    const char* events;
  };
  // Only one space after the colon is dropped, so two leave one in the data. Data lines of one
  // event are joined by a newline, and CR, LF and CRLF all end a line. A field without a colon has
  // an empty value: "data" alone still makes an event, while an event with only a name makes none.
  for (const Case& c : {
           Case{"data: a\n\n", "[message|a]"},
           Case{"data:a\n\n", "[message|a]"},
           Case{"data:  two spaces\n\n", "[message| two spaces]"},
           Case{"event: ping\ndata: {}\n\n", "[ping|{}]"},
           Case{"data: one\ndata: two\n\n", "[message|one\ntwo]"},
           Case{"data: a\r\n\r\ndata: b\r\rdata: c\n\n", "[message|a][message|b][message|c]"},
           Case{": keep-alive\n\ndata: a\n\n", "[message|a]"},
           Case{"event: only a name\n\n", ""},
           Case{"id: 7\nretry: 10\ndata\n\n", "[message|]"},
           Case{"data: not closed by a blank line", "[message|not closed by a blank line]"},
       }) {
    EXPECT_EQ(describe(decode(c.bytes)), c.events) << c.bytes;
  }
}

// Feeds the bytes in pieces of piece_size, which must not be zero or the loop would not advance;
// substr shortens the last piece. Each call also checks that the pieces handed to the callback add
// up to reader.text(). The ended pointer may be null and is filled after finish().
std::string text_of(ChatStreamReader::Kind kind, std::string_view bytes, std::size_t piece_size,
                    bool* ended = nullptr) {
  std::string handed;
  ChatStreamReader reader(kind, [&](std::string_view piece) { handed.append(piece); });
  for (std::size_t at = 0; at < bytes.size(); at += piece_size) reader.feed(bytes.substr(at, piece_size));
  reader.finish();
  EXPECT_EQ(handed, reader.text()) << "what was handed over is what was read";
  if (ended) *ended = reader.ended();
  return reader.text();
}

// Both providers' streams, with the line ends, comments and characters that make cutting hard.
const std::string kOpenAiStream =
    ": opening comment\r\n"
    "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n\r\n"
    "data:{\"choices\":[{\"delta\":{\"content\":\"  Grüße, \"}}]}\r\n\r\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"wörld 🌍\\n\"}}]}\n\n"
    "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
    "data: [DONE]\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\" after the end\"}}]}\n\n";
// Text comes only from the text_delta events; the others add nothing to it. One event has CRLF
// line ends among others with LF, and the delta behind message_stop must not reach the text.
const std::string kAnthropicStream =
    "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\"}}\n\n"
    "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,"
    "\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
    "event: ping\ndata: {\"type\": \"ping\"}\n\n"
    "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
    "\"delta\":{\"type\":\"text_delta\",\"text\":\"  Grüße, \"}}\n\n"
    "event: content_block_delta\r\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
    "\"delta\":{\"type\":\"text_delta\",\"text\":\"wörld 🌍\\n\"}}\r\n\r\n"
    "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
    "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n\n"
    "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"
    "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
    "\"delta\":{\"type\":\"text_delta\",\"text\":\" after the end\"}}\n\n";

TEST(ChatStreamReader, SameTextWhereverThePiecesAreCut) {
  // Both streams carry the same answer, so one expected text serves for both. It keeps the leading
  // spaces and the final newline, and lacks " after the end", which follows the end mark in each
  // stream.
  for (auto [kind, stream] : {std::pair{ChatStreamReader::Kind::OpenAi, kOpenAiStream},
                              std::pair{ChatStreamReader::Kind::Anthropic, kAnthropicStream}}) {
    // One-byte pieces split every multi-byte character, CRLF and field name; 2, 3 and 7 put the
    // cuts elsewhere, and the full size makes no cut at all.
    for (std::size_t piece_size :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, stream.size()}) {
      bool ended = false;
      EXPECT_EQ(text_of(kind, stream, piece_size, &ended), "  Grüße, wörld 🌍\n")
          << "pieces of " << piece_size;
      EXPECT_TRUE(ended);
    }
  }
}

TEST(ChatStreamReader, EveryCutOfTheStreamInTwo) {
  // The cuts at 0 and at the full size are included, so an empty piece before or after the stream
  // must change nothing.
  for (std::size_t cut = 0; cut <= kOpenAiStream.size(); ++cut) {
    std::string text;
    // The callback may be null; the text is still collected in the reader.
    ChatStreamReader reader(ChatStreamReader::Kind::OpenAi, nullptr);
    reader.feed(std::string_view(kOpenAiStream).substr(0, cut));
    reader.feed(std::string_view(kOpenAiStream).substr(cut));
    reader.finish();
    ASSERT_EQ(reader.text(), "  Grüße, wörld 🌍\n") << "cut at " << cut;
  }
}

TEST(ChatStreamReader, ErrorsAndUnreadableEventsEndTheReading) {
  ChatStreamReader openai(ChatStreamReader::Kind::OpenAi, nullptr);
  // All three events come in one feed, so the reader has to stop in the middle of a piece: "Half"
  // from before the error is kept, and " more" behind it is not read.
  openai.feed(
      "data: {\"choices\":[{\"delta\":{\"content\":\"Half\"}}]}\n\n"
      "data: {\"error\":{\"message\":\"The server had an error\",\"type\":\"server_error\"}}\n\n"
      "data: {\"choices\":[{\"delta\":{\"content\":\" more\"}}]}\n\n");
  EXPECT_EQ(openai.text(), "Half");
  EXPECT_EQ(openai.error(), "The server had an error");
  // An error stops the reading but is not the provider's end mark, so ended() stays false.
  EXPECT_FALSE(openai.ended());

  ChatStreamReader anthropic(ChatStreamReader::Kind::Anthropic, nullptr);
  anthropic.feed(
      "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
      "\"message\":\"Overloaded\"}}\n\n");
  EXPECT_EQ(anthropic.error(), "Overloaded");

  // An error value without a message is described by writing it out, which recurses: a value
  // nested as deep as a stream allows must not take the process down.
  ChatStreamReader shallow(ChatStreamReader::Kind::OpenAi, nullptr);
  shallow.feed("data: {\"error\":{\"code\":[503]}}\n\n");
  EXPECT_EQ(shallow.error(), "{\"code\":[503]}");
  ChatStreamReader deep(ChatStreamReader::Kind::OpenAi, nullptr);
  // With the object around them these are 51 levels, within the 64 an event may have. The event is
  // therefore parsed, and it is the description of the error that has a lower limit of its own.
  deep.feed("data: {\"error\":" + std::string(50, '[') + std::string(50, ']') + "}\n\n");
  EXPECT_EQ(deep.error(), "the provider reported an error nested too deeply to show");
  EXPECT_TRUE(deep.done());

  ChatStreamReader garbled(ChatStreamReader::Kind::OpenAi, nullptr);
  garbled.feed("data: {\"choices\":[{\"delta\":{\"content\":\"A\"}}]}\n\ndata: {not json\n\n");
  // This arrives in a later feed, after the broken event has ended the reading, and is dropped.
  garbled.feed("data: {\"choices\":[{\"delta\":{\"content\":\"B\"}}]}\n\n");
  EXPECT_EQ(garbled.text(), "A");
  EXPECT_TRUE(garbled.unreadable().has_value());
  EXPECT_TRUE(garbled.done());
}

// A hostile stream must cost no more than its limits: an endless line, an endless event, or an
// event that nests or counts values beyond what the parser may build, ends the reading.
TEST(ChatStreamReader, EventsBeyondTheirLimitsEndTheReading) {
  // Input sizes follow the limit, but the expected messages below spell out 1 MB, 64 levels and
  // 100000 values, so a change to kStreamEventLimits needs those texts changed too.
  const std::size_t limit = kStreamEventLimits.max_bytes;
  const std::string one_text = "data: {\"choices\":[{\"delta\":{\"content\":\"A\"}}]}\n\n";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    const char* unreadable;
  };
  // The event is only some 200 bytes long and holds few values, so nothing but its nesting can
  // have it refused.
  const std::string nested = "data: " + std::string(100, '[') + std::string(100, ']') + "\n\n";
  std::string many = "data: [";
  // This comes to about 600,000 bytes, under the size limit, and to two levels, so only the number
  // of values is too high.
  for (int i = 0; i < 200'000; ++i) many += "[],";
  many += "[]]\n\n";
  // Each case opens with a good event, whose "A" must survive the refusal. The first two never end
  // their line, and their data comes to one byte more than the limit, so the reader has to refuse
  // it without waiting for a line end.
  for (const Case& c : {
           Case{"one endless line",
                {one_text, "data: [", std::string(limit, '['), "["},
                "an event of the stream is larger than 1 MB"},
           Case{"a line in many pieces",
                {one_text, "data: \"", std::string(limit / 2, 'x'), std::string(limit / 2, 'x')},
                "an event of the stream is larger than 1 MB"},
           Case{"an event of many data lines",
                {one_text, "data: 1\n",
                 [&] {
                   // Each line adds 1000 digits and the newline that joins it to its neighbour,
                   // hence the step of 1001. No single line comes near the limit; their sum passes
                   // it before a blank line closes the event.
                   std::string lines;
                   for (std::size_t data = 0; data <= limit; data += 1001)
                     lines += "data: " + std::string(1000, '1') + "\n";
                   return lines;
                 }()},
                "an event of the stream is larger than 1 MB"},
           Case{"nested deeper than an event may be",
                {one_text, nested},
                "an event of the stream nests values more than 64 levels deep"},
           Case{"more values than an event may hold",
                {one_text, many},
                "an event of the stream holds more than 100000 values"},
       }) {
    SCOPED_TRACE(c.name);
    ChatStreamReader reader(ChatStreamReader::Kind::OpenAi, nullptr);
    for (const std::string& piece : c.pieces) reader.feed(piece);
    // A second "A" in the text would show that reading went on after the refusal.
    reader.feed(one_text);
    reader.finish();
    EXPECT_EQ(reader.text(), "A");
    EXPECT_EQ(reader.unreadable(), c.unreadable);
    EXPECT_TRUE(reader.done());
  }
}

// The time limits of an answer count only the answer: its text, or the bytes of a document.
TEST(ChatStreamReader, OnlyAnswerBytesCountAsProgress) {
  ChatStreamReader stream(ChatStreamReader::Kind::Anthropic, nullptr);
  stream.feed(": keep-alive\n\nevent: ping\ndata: {\"type\":\"ping\"}\n\n");
  EXPECT_EQ(stream.answer_bytes(), 0u);
  stream.feed(
      "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"delta\":"
      "{\"type\":\"text_delta\",\"text\":\"Hi\"}}\n\n");
  EXPECT_EQ(stream.answer_bytes(), 2u);

  ChatStreamReader document(ChatStreamReader::Kind::OpenAi, nullptr);
  // Input that opens with a brace is taken as a document, and all 11 bytes of {"choices": count,
  // though no answer text can be read from them yet.
  document.feed("{\"choices\":");
  EXPECT_EQ(document.answer_bytes(), 11u);
}

// Valid events can carry more text than any answer has: the text is cut at its limit, at a
// character, and reading ends there.
TEST(ChatStreamReader, TextBeyondItsLimitEndsTheReading) {
  std::size_t handed = 0;
  ChatStreamReader reader(ChatStreamReader::Kind::OpenAi,
                          [&](std::string_view piece) { handed += piece.size(); });
  // 65535 bytes of text each ("x" and two-byte characters), so the limit falls inside a character.
  std::string event = "data: {\"choices\":[{\"delta\":{\"content\":\"x";
  // Each escape takes six bytes in the event and two in the text: 1 + 2 * 32767 = 65535. The event
  // itself stays near 197,000 bytes, under the limit of an event, so only the limit on text can
  // end the reading.
  for (int i = 0; i < 32767; ++i) event += "\\u00e9";
  event += "\"}}]}\n\n";
  // A hundred events would carry about 6.5 MB of text; the bound keeps the loop finite should the
  // limit not take hold.
  for (int i = 0; i < 100 && !reader.done(); ++i) reader.feed(event);
  EXPECT_TRUE(reader.too_long());
  EXPECT_TRUE(reader.done());
  EXPECT_LE(reader.text().size(), ChatStreamReader::kMaxAnswerTextBytes);
  // A UTF-8 character that is cut off has at most three bytes left, so going back to a whole one
  // costs fewer than four.
  EXPECT_GT(reader.text().size(), ChatStreamReader::kMaxAnswerTextBytes - 4);
  EXPECT_EQ(handed, reader.text().size());
  EXPECT_TRUE(is_valid_utf8(reader.text()));
}

// An answer in one document is kept to one byte over its limit, and reading ends there.
TEST(ChatStreamReader, ADocumentBeyondItsLimitEndsTheReading) {
  ChatStreamReader reader(ChatStreamReader::Kind::OpenAi, nullptr);
  const std::string piece(64 * 1024, '[');
  // Feeding goes on to twice the limit without looking at done(), so pieces given after the end
  // must add nothing.
  for (std::size_t fed = 0; fed < 2 * kChatAnswerLimits.max_bytes; fed += piece.size()) reader.feed(piece);
  EXPECT_TRUE(reader.is_document());
  EXPECT_TRUE(reader.done());
  // The extra byte tells a document that is too long from one of exactly the limit.
  EXPECT_EQ(reader.document().size(), kChatAnswerLimits.max_bytes + 1);
}

TEST(ChatStreamReader, OneDocumentIsKeptWhole) {
  const std::string document = "\n {\"choices\":[{\"message\":{\"content\":\"whole\"}}]}";
  bool handed = false;
  ChatStreamReader reader(ChatStreamReader::Kind::OpenAi, [&](std::string_view) { handed = true; });
  // Byte by byte, the reader sees only white space at first and has to put off the choice between
  // stream and document until the brace.
  for (char c : document) reader.feed(std::string_view(&c, 1));
  reader.finish();
  EXPECT_TRUE(reader.is_document());
  // The newline and the space before the brace are not kept.
  EXPECT_EQ(reader.document(), document.substr(2));
  // The answer inside a document is not extracted here, so neither the callback nor text()
  // receives anything.
  EXPECT_FALSE(handed);
  EXPECT_EQ(reader.text(), "");
}

}  // namespace
}  // namespace wordloom
