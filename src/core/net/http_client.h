#pragma once
// The shared HTTP client (TLS, time limits, connection reuse). One instance lives in AppState;
// it is safe to call from many threads at once. Each system has its own implementation
// (host_system.h); all of them give the same answers and error texts.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wordloom {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Limit for the whole exchange, from sending to the end of the body. Zero: the client's default.
  std::chrono::milliseconds timeout{0};
  // Redirects are off unless asked for: a request carrying a key must never follow one elsewhere.
  // A redirect followed never leads from https down to http.
  bool follow_redirects = false;
  // The largest body this exchange takes, when smaller than the client's own limit (zero: that
  // limit). A longer body is cut off and reported as for the client's limit.
  std::size_t max_response_bytes = 0;

  // Streaming. With `on_body`, the answer's body is handed over piece by piece as it arrives (on
  // the sending thread) instead of being kept in the response, still bounded by the client's size
  // limit; and `timeout` then limits the wait for the answer's head and for each next piece, not
  // the whole exchange, which may run as long as pieces keep coming.
  std::function<void(std::string_view piece)> on_body;
  // Asked every few milliseconds while the exchange runs; true closes the connection at once and
  // the exchange ends with kStoppedByCaller as its error.
  std::function<bool()> should_stop;

  bool watched() const { return static_cast<bool>(on_body) || static_cast<bool>(should_stop); }
};

// The error of an exchange that `should_stop` ended.
inline constexpr const char* kStoppedByCaller = "stopped by the caller";

struct HttpResponse {
  long status = 0;          // 0 when no answer arrived
  std::string status_text;  // standard reason phrase, e.g. "Bad Gateway"
  std::string body;
  // Why the exchange failed, empty when it did not. With status 0 no answer arrived (connection,
  // name resolution, TLS, time limit, a header that cannot be sent); with a status the answer
  // arrived but its body could not be read whole (and `body` is empty).
  std::string error;

  bool answered() const { return status > 0; }
  // "502 Bad Gateway"; the code alone when no phrase is known.
  std::string status_line() const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

struct HttpClientOptions {
  std::chrono::milliseconds default_timeout{std::chrono::seconds(45)};
  // Bodies beyond this are cut off and reported through `error` (with the status).
  std::size_t max_response_bytes = 50u * 1024 * 1024;
};

// The limit on `request`'s body with a client whose own limit is `client_limit`.
std::size_t response_limit(const HttpRequest& request, std::size_t client_limit);

// The standard reason phrase for an HTTP status code, or "" when the code has none.
const char* standard_reason_phrase(long status);

// "the response body is larger than 50 MB": why a body over the client's limit was not read.
std::string response_too_large_text(std::size_t max_bytes);

// Why a header cannot be sent as given (line breaks or other control characters, a malformed
// name), or "" when it is fine. Names the header, never its value.
std::string header_problem(const std::string& name, const std::string& value);

}  // namespace wordloom
