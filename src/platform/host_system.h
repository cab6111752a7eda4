#pragma once
// The operating system's own services that every Wordloom program on it shares — the desktop
// application, the command line, the tests and the benchmarks: files, the user's folders, HTTP,
// secure random bytes, the secret store. One implementation per system family (posix/, win32/); the build picks one.

#include <memory>
#include <string_view>

#include "net/http_client.h"
#include "services/file_io.h"
#include "services/paths.h"
#include "services/secret_store.h"

namespace wordloom {

// The file system, with atomic replacement and private files.
std::unique_ptr<FileIo> make_system_files();
// The user's folders for the settings store and the log, in a folder named by `app_id`.
std::unique_ptr<Paths> make_system_paths(std::string_view app_id);
// The HTTP client with the system's TLS (and, where the system has one, its proxy settings).
std::shared_ptr<HttpClient> make_http_client(HttpClientOptions options = {});
// The desktop's secret store (Secret Service, Credential Manager); one that is never available
// where the system has none.
std::unique_ptr<SecretStore> make_secret_store();
// The key of this system's entry in the update endpoint's download list (e.g. "linux_x64").
std::string_view system_update_download_key();

}  // namespace wordloom
