// The system services on Linux and other Unix systems.

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "host_system.h"
#include "posix/curl_http_client.h"
#include "posix/posix_files.h"
#include "posix/xdg_paths.h"
#include "secure_random.h"

namespace wordloom {

std::unique_ptr<FileIo> make_system_files() {
  return std::make_unique<posix::PosixFiles>();
}

std::unique_ptr<Paths> make_system_paths(std::string_view app_id) {
  return std::make_unique<posix::XdgPaths>(std::string(app_id));
}

std::shared_ptr<HttpClient> make_http_client(HttpClientOptions options) {
  return posix::make_curl_client(options);
}

std::string_view system_update_download_key() {
  return "linux_x64";
}

void secure_random_bytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no secure source: never fall back to a predictable one
    }
    out += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace wordloom
