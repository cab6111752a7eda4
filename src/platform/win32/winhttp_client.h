#pragma once
// The HTTP client on Windows: WinHTTP, with the system's proxy settings and certificate store.
// It gives the same answers and error texts as the client on the other systems, and one client
// keeps connections open and reuses them per host.

#include <memory>

#include "net/http_client.h"

namespace wordloom::win32 {

std::shared_ptr<HttpClient> make_winhttp_client(HttpClientOptions options = {});

}  // namespace wordloom::win32
