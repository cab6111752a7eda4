// The update server's answer, any bytes: the check either fails with a reason or reports a
// release version, a bounded well-formed changelog and a download address only on a trusted https host.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "unicode_text.h"
#include "updates.h"

using namespace wordloom;

namespace {

constexpr const char* kEndpoint = "https://updates.wordloom.example/app-info";
constexpr const char* kOwnVersion = "1.3.5";

// Answers every request with the same body.
class FixedAnswer final : public HttpClient {
 public:
  explicit FixedAnswer(std::string body) : body_(std::move(body)) {}
  HttpResponse send(const HttpRequest&) override { return {200, "OK", body_, ""}; }

 private:
  std::string body_;
};

// Numbers and dots, then optionally "-" or "+" and letters, digits, "-", "." and "+" only:
// nothing that could carry markup or a line break into the dialog.
bool is_tag_version(std::string_view version) {
  const auto numbers_end = version.find_first_of("-+");
  const std::string_view numbers = version.substr(0, numbers_end);
  if (numbers.empty() || numbers.front() == '.' || numbers.back() == '.') return false;
  if (numbers.find("..") != std::string_view::npos) return false;
  if (numbers.find_first_not_of("0123456789.") != std::string_view::npos) return false;
  if (numbers_end == std::string_view::npos) return true;
  return version.find_first_not_of(
             "0123456789.-+abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", numbers_end) ==
         std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  FixedAnswer client(body);
  const UpdateCheckResult result = check_for_updates(client, kEndpoint, kOwnVersion, "linux_x64",
                                                     kUpdateCheckTimeout, {"dl.wordloom.example"});
  const std::string answer = result.to_json().dump();
  const UpdateNotice notice = update_notice(result, kOwnVersion);

  if (result.error) {
    FUZZ_CHECK(!result.error->empty() && is_valid_utf8(*result.error), body);
    FUZZ_CHECK(!result.update_available && result.download_url.empty(), body);
    FUZZ_CHECK(notice.download_url.empty() && notice.kind == MessageKind::Error, body);
    return 0;
  }
  FUZZ_CHECK(is_tag_version(result.latest_version), body + " -> " + result.latest_version);
  FUZZ_CHECK(result.latest_version.size() <= kMaxVersionLength, body);
  FUZZ_CHECK(result.current_version == kOwnVersion, body);
  FUZZ_CHECK(result.update_available == is_newer_version(result.latest_version, kOwnVersion), body);
  // Newer is a strict order: never both ways.
  FUZZ_CHECK(!(is_newer_version(result.latest_version, kOwnVersion) &&
               is_newer_version(kOwnVersion, result.latest_version)),
             body);
  FUZZ_CHECK(result.changelog.size() <= kMaxChangelogBytes && is_valid_utf8(result.changelog), body);
  if (!result.download_url.empty()) {
    FUZZ_CHECK(result.download_url.starts_with("https://"), body);
    const std::string host = url_host(result.download_url);
    FUZZ_CHECK(host == "updates.wordloom.example" || host == "dl.wordloom.example",
               body + " -> " + result.download_url);
  }
  // The tray offers to open an address only for an update, and only the checked one.
  FUZZ_CHECK(notice.download_url == (result.update_available ? result.download_url : std::string()), body);
  return 0;
}
