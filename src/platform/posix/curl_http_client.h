#pragma once
// The HTTP client on Linux and other Unix systems: libcurl, connections kept open and reused per host.

#include <memory>

#include "net/http_client.h"

namespace wordloom::posix {

std::shared_ptr<HttpClient> make_curl_client(HttpClientOptions options = {});

}  // namespace wordloom::posix
