// An endpoint's model list (any status), any bytes: the list is sorted, without repeats, at most
// kMaxListedModels names of 1 to kMaxModelNameBytes bytes, or empty beside an error; the key
// never appears in the error; nothing beyond the list's limits is parsed.
//
// Input: 1 byte for the provider and the status, then the body.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "answer_fixture.h"
#include "fuzz_check.h"
#include "provider_models.h"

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

  const ModelList list = fetch_model_list(target, client, std::chrono::seconds(10));
  if (list.error) {
    FUZZ_CHECK(list.models.empty(), body);
    FUZZ_CHECK(!list.error->empty() && list.error->find(kKey) == std::string::npos, body);
    return 0;
  }
  FUZZ_CHECK(list.models.size() <= kMaxListedModels, body);
  FUZZ_CHECK(std::is_sorted(list.models.begin(), list.models.end()), body);
  FUZZ_CHECK(std::adjacent_find(list.models.begin(), list.models.end()) == list.models.end(), body);
  for (const std::string& name : list.models)
    FUZZ_CHECK(!name.empty() && name.size() <= kMaxModelNameBytes, body);
  return 0;
}
