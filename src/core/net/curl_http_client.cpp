// Placeholder until the libcurl client lands.
#include "net/http_client.h"

namespace wordloom {

namespace {
class UnavailableHttpClient final : public HttpClient {
 public:
  HttpResponse send(const HttpRequest&) override { return {0, "", "", "network client not available"}; }
};
}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<UnavailableHttpClient>(); }

}  // namespace wordloom
