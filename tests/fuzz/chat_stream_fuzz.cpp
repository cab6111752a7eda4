// Streamed chat answers, any bytes cut into any pieces: the server-sent event decoder and the chat
// stream reader see the same events and read the same answer whether the stream arrives whole or
// in pieces, and hand over exactly the text they read.
//
// Input: the stream, then 5 bytes at the end: the provider (1 byte) and the seed of the cuts (4).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "chat_stream.h"
#include "fuzz_check.h"

using namespace wordloom;

namespace {

// Pieces of 1 to a few hundred bytes, mostly short (cuts inside line ends and characters).
std::vector<std::string_view> cut(std::string_view stream, std::uint32_t seed) {
  std::minstd_rand random(seed);
  std::vector<std::string_view> pieces;
  while (!stream.empty()) {
    const std::size_t limit = random() % 4 == 0 ? 300 : 8;
    const std::size_t size = std::min<std::size_t>(stream.size(), 1 + random() % limit);
    pieces.push_back(stream.substr(0, size));
    stream.remove_prefix(size);
  }
  return pieces;
}

using Events = std::vector<std::pair<std::string, std::string>>;  // type, data

Events decode(const std::vector<std::string_view>& pieces) {
  Events events;
  SseDecoder decoder([&](const SseDecoder::Event& e) { events.emplace_back(e.type, e.data); });
  for (std::string_view piece : pieces) decoder.feed(piece);
  decoder.finish();
  return events;
}

struct Reading {
  std::string handed;  // what on_text received, joined
  std::string text, document, head;
  bool is_document = false, ended = false, done = false;
  std::optional<std::string> error, unreadable;
  bool operator==(const Reading&) const = default;
};

Reading read(ChatStreamReader::Kind kind, const std::vector<std::string_view>& pieces) {
  Reading r;
  ChatStreamReader reader(kind, [&](std::string_view piece) { r.handed.append(piece); });
  for (std::string_view piece : pieces) reader.feed(piece);
  reader.finish();
  r.text = reader.text();
  r.document = reader.document();
  r.head = reader.head();
  r.is_document = reader.is_document();
  r.ended = reader.ended();
  r.done = reader.done();
  r.error = reader.error();
  r.unreadable = reader.unreadable();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto kind =
      provider.ConsumeBool() ? ChatStreamReader::Kind::Anthropic : ChatStreamReader::Kind::OpenAi;
  const auto seed = provider.ConsumeIntegral<std::uint32_t>();
  const std::string stream = provider.ConsumeRemainingBytesAsString();
  const std::vector<std::string_view> whole{stream};
  const std::vector<std::string_view> pieces = cut(stream, seed);

  const auto events = decode(whole);
  FUZZ_CHECK(decode(pieces) == events, stream);
  for (const auto& event : events)  // a type is one line, "message" when the event named none
    FUZZ_CHECK(!event.first.empty() && event.first.find_first_of("\r\n") == std::string::npos, stream);

  const Reading at_once = read(kind, whole);
  const Reading in_pieces = read(kind, pieces);
  FUZZ_CHECK(in_pieces == at_once, stream);
  FUZZ_CHECK(at_once.handed == at_once.text, stream);
  FUZZ_CHECK(at_once.head.size() <= ChatStreamReader::kKeptHeadBytes, stream);
  if (at_once.is_document) {
    // Kept whole from its first "{" or "[" on, and nothing read as text.
    FUZZ_CHECK(stream.ends_with(at_once.document) && at_once.text.empty(), stream);
    FUZZ_CHECK(!at_once.document.empty() && (at_once.document[0] == '{' || at_once.document[0] == '['),
               stream);
  } else {
    FUZZ_CHECK(at_once.document.empty(), stream);
    FUZZ_CHECK(at_once.done == (at_once.ended || at_once.error || at_once.unreadable), stream);
  }
  return 0;
}
