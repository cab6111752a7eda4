// A chat answer sent in one piece (either provider, any status), any bytes: the engine answers
// with a trimmed, non-empty text or an error, never both; the key never appears in what it
// answers; and it parses nothing beyond the answer's limits (the run's memory limit catches a
// document that would cost more).
//
// Input: 1 byte for the provider and the status, then the body.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ai_request.h"
#include "answer_fixture.h"
#include "fuzz_check.h"
#include "unicode_text.h"

using namespace wordloom;

namespace {

constexpr const char* kKey = "sk-fuzz-0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned char choice = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::FixedAnswer client(fuzz::status_from(choice >> 1), body);
  ProviderTarget target;
  target.kind = choice & 1 ? ProviderKind::Anthropic : ProviderKind::OpenAi;
  target.base_url = "https://provider.example";
  target.key = kKey;
  target.model = "fuzz-model";

  const AiResponse response = send_chat(target, "Fix this", kMaxAnswerTokens, client, kAiRequestTimeout);
  const std::string shown = response.to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  FUZZ_CHECK(shown.find(kKey) == std::string::npos, body);
  if (response.error) {
    FUZZ_CHECK(!response.error->empty(), body);
    FUZZ_CHECK(response.result.empty(), body);
  } else {
    FUZZ_CHECK(!response.result.empty(), body);
    FUZZ_CHECK(trim_white_space(response.result).size() == response.result.size(), body);
  }
  return 0;
}
