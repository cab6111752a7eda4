// The stalling resolver of stalled_resolver.h: getaddrinfo defined in the test binary, which
// the HTTP client's resolver calls instead of the C library's.

#include "stalled_resolver.h"

#if defined(__linux__)

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace wordloom::testing {
namespace {

std::mutex stall_mutex;
std::condition_variable stall_released;
unsigned long generation = 0;  // raised by each release

}  // namespace

StalledResolution::StalledResolution() = default;

StalledResolution::~StalledResolution() {
  {
    std::lock_guard lock(stall_mutex);
    ++generation;
  }
  stall_released.notify_all();
}

}  // namespace wordloom::testing

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
  using namespace wordloom::testing;
  if (node && std::strcmp(node, kStalledHost) == 0) {
    std::unique_lock lock(stall_mutex);
    const unsigned long started = generation;
    stall_released.wait_for(lock, kStalledResolutionLimit, [&] { return generation != started; });
    return EAI_NONAME;
  }
  using Resolve = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const auto system_resolve = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return system_resolve(node, service, hints, result);
}

#else

namespace wordloom::testing {
StalledResolution::StalledResolution() = default;
StalledResolution::~StalledResolution() = default;
}  // namespace wordloom::testing

#endif
