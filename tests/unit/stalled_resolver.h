#pragma once
// A host name whose resolution stalls, for tests of time limits that must cover name resolution.
// The test binary answers the system resolver's call for this one name itself (it defines
// getaddrinfo, forwarding every other name), so no query leaves the machine. Linux only.

#include <chrono>

namespace wordloom::testing {

#if defined(__linux__)
inline constexpr bool kCanStallResolution = true;
#else
inline constexpr bool kCanStallResolution = false;
#endif

// Resolving this name waits until released (or `kStalledResolutionLimit` passed), then fails.
inline constexpr const char* kStalledHost = "stalled-resolution.wordloom.test";
inline constexpr std::chrono::seconds kStalledResolutionLimit{30};

// Lets every stalled resolution fail at once; later ones stall again.
class StalledResolution {
 public:
  StalledResolution();
  ~StalledResolution();  // releases
  StalledResolution(const StalledResolution&) = delete;
  StalledResolution& operator=(const StalledResolution&) = delete;
};

}  // namespace wordloom::testing
