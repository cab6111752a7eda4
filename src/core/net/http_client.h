#pragma once
// The shared HTTP client (TLS, time limits, connection reuse). One instance lives in AppState.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wordloom {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Zero means the client's default limit.
  std::chrono::milliseconds timeout{0};
};

struct HttpResponse {
  long status = 0;           // 0 when no answer arrived
  std::string status_text;   // reason phrase, e.g. "Bad Gateway"
  std::string body;
  std::string error;         // transport failure, empty when an answer arrived
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The client Wordloom uses: 45 s default limit, connections reused per host.
std::shared_ptr<HttpClient> make_http_client();

}  // namespace wordloom
