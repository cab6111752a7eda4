// The system services on Windows.

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "host_system.h"
#include "secure_random.h"
#include "win32/known_folder_paths.h"
#include "win32/win32_files.h"
#include "win32/winhttp_client.h"

namespace wordloom {

std::unique_ptr<FileIo> make_system_files() {
  return std::make_unique<win32::Win32Files>();
}

// Copies the id into a string of its own, so the caller's view need not outlive the call.
std::unique_ptr<Paths> make_system_paths(std::string_view app_id) {
  return std::make_unique<win32::KnownFolderPaths>(std::string(app_id));
}

std::shared_ptr<HttpClient> make_http_client(HttpClientOptions options) {
  return win32::make_winhttp_client(options);
}

std::string_view system_update_download_key() {
  return "win_x64";
}

void secure_random_bytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    // BCryptGenRandom takes a 32-bit count, so requests go in pieces of at most 1 MiB: 2.5 MiB
    // takes three calls. A size of zero makes none.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 20));
    // The null algorithm handle goes with the flag that selects the system's preferred generator.
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      std::abort();  // no secure source: never fall back to a predictable one
    out += chunk;
    size -= chunk;
  }
}

}  // namespace wordloom
