#pragma once
// A stand-in HTTP client for the fuzz targets: answers every request with the same status and
// body, and, as the real clients do, refuses a body beyond the request's own limit.

#include <string>

#include "net/http_client.h"

namespace wordloom::fuzz {

class FixedAnswer final : public HttpClient {
 public:
  FixedAnswer(long status, std::string body) : status_(status), body_(std::move(body)) {}
  HttpResponse send(const HttpRequest& request) override {
    const std::size_t limit = response_limit(request, HttpClientOptions{}.max_response_bytes);
    if (body_.size() > limit)
      return {status_, standard_reason_phrase(status_), "",
              "error reading response body: " + response_too_large_text(limit)};
    return {status_, standard_reason_phrase(status_), body_, ""};
  }

 private:
  long status_;
  std::string body_;
};

// The status of an answer, chosen by one byte of the input.
inline long status_from(unsigned char choice) {
  constexpr long kStatuses[] = {200, 200, 200, 401, 404, 429, 500, 503};
  return kStatuses[choice % std::size(kStatuses)];
}

}  // namespace wordloom::fuzz
