#pragma once
// The update check: asks the vendor's endpoint for the current version and compares it with
// Wordloom's own.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "services/dialogs.h"

namespace wordloom {

inline constexpr const char* kUpdateUserAgent = "Wordloom-App/1.3.0";
// A silent server must not leave the check waiting for ever.
inline constexpr std::chrono::milliseconds kUpdateCheckTimeout{std::chrono::seconds(30)};

struct UpdateCheckResult {
  bool update_available = false;
  std::string current_version;
  std::string latest_version;
  std::string changelog;
  std::string download_url;
  std::optional<std::string> error;  // set: the failure shape

  nlohmann::json to_json() const;
};

// `version` without its tag prefix: one leading "v" or "V" ("v1.4.0", "V2.0").
std::string_view strip_version_prefix(std::string_view version);

// A release version as update servers tag them, prefix stripped: dot-separated numbers, then
// optionally "-" and a pre-release ("beta", "rc.1"), then optionally "+" and build metadata,
// which no comparison looks at ("1.4.0-rc.1+build.7").
struct ReleaseVersion {
  std::vector<std::uint32_t> numbers;
  std::vector<std::string> prerelease;  // its dot-separated identifiers; empty: a release
};

// The endpoint's answer decides what the tray flow offers to open, so it is held to this:
inline constexpr std::size_t kMaxChangelogBytes = 4096;  // longer ones are cut, at a character
inline constexpr std::size_t kMaxVersionPieces = 6;      // "1.2.3": at most 6 numbers of
inline constexpr std::size_t kMaxVersionDigits = 9;      // at most 9 digits each
inline constexpr std::size_t kMaxVersionLength = 64;     // and at most 64 characters in all

// Nothing for a text that is not such a version (prefix already stripped). Pre-release and build
// identifiers are letters, digits and "-", none empty.
std::optional<ReleaseVersion> parse_release_version(std::string_view version);

// True when `latest` is newer than `current`, in semantic versioning's order: numbers compared
// position by position (a missing one counts as 0); at equal numbers a pre-release comes before
// the release, and pre-releases compare identifier by identifier (numbers by value, below
// words). False when either is not a version.
bool is_newer_version(std::string_view latest, std::string_view current);

// `download_key` names this platform's entry of the endpoint's download list. A download address
// is kept only when it is https and on the endpoint's own host or one of `download_hosts`.
UpdateCheckResult check_for_updates(HttpClient& client, const std::string& url, std::string_view own_version,
                                    std::string_view download_key,
                                    std::chrono::milliseconds timeout = kUpdateCheckTimeout,
                                    const std::vector<std::string>& download_hosts = {});

// The host of an http or https `url`, in lower case; "" when it has none or names a login.
std::string url_host(std::string_view url);

// What the tray flow shows after a check. With a download address, the dialog asks whether to
// open it (Yes/No) and opens it only on Yes.
struct UpdateNotice {
  MessageKind kind = MessageKind::Info;
  std::string title;
  std::string text;
  std::string download_url;  // empty: a plain message, nothing to open
};

UpdateNotice update_notice(const UpdateCheckResult& result, std::string_view own_version);

}  // namespace wordloom
