/*
 * Asks an update server for the latest release, compares it with the version in use and turns the
 * outcome into JSON or a notice for the user. check_for_updates sends the request, parses the
 * bounded answer and fills an UpdateCheckResult; a failed request, an unreadable answer or a
 * missing version comes back through failure() with an error text. Both versions are parsed
 * strictly before they are compared, and a download address is kept only if url_host finds it on
 * an accepted host.
 */
#include "updates.h"

#include <cstdint>
#include <vector>

#include "bounded_json.h"
#include "json_lookup.h"
#include "unicode_text.h"

namespace wordloom {

using nlohmann::json;

namespace {

constexpr const char* kNoVersionError = "Invalid response from update server: the answer names no version";

// The endpoint's first download list named only the Windows build: its entry serves when the
// list names nothing for this platform.
constexpr std::string_view kFallbackDownloadKey = "win_x64";

// Letters, digits and "-", at least one: an identifier of a pre-release or of build metadata.
bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && c != '-') return false;
  }
  return true;
}

bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Empty pieces are kept, so "1..2" gives three pieces and an empty text gives one. The callers
// rely on this: is_identifier and is_number refuse an empty piece, and with it the whole version.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto dot = text.find('.');
    pieces.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return pieces;
    text.remove_prefix(dot + 1);
  }
}

// Two numeric identifiers by value, without a limit on their length.
int compare_numbers(std::string_view a, std::string_view b) {
  // Without leading zeros the longer text is the larger number, and equal lengths can be compared
  // as text: "007" against "12" becomes "7" against "12". For "0" the search finds nothing, and
  // min turns that into the full length.
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Pre-releases in semantic versioning's order: none (a release) is the highest; otherwise
// identifier by identifier, numbers below words, and a shorter list that is a prefix first.
int compare_prerelease(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    // "rc.9" against "rc.10" ties on "rc", then compares 9 with 10 by value and gives -1; compared
    // as text, "10" would come first.
    const bool a_number = is_number(a[i]), b_number = is_number(b[i]);
    int order = 0;
    if (a_number && b_number) order = compare_numbers(a[i], b[i]);
    else if (a_number != b_number) order = a_number ? -1 : 1;
    else order = a[i].compare(b[i]) < 0 ? -1 : (a[i] == b[i] ? 0 : 1);
    if (order != 0) return order;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The changelog as shown: at most kMaxChangelogBytes, cut before a partial character.
std::string bounded_changelog(std::string text) {
  if (text.size() <= kMaxChangelogBytes) return text;
  // The 3 bytes left free are the length of the ellipsis in UTF-8, so the result stays within the
  // limit.
  std::string cut(utf8_prefix(text, kMaxChangelogBytes - 3));
  return cut + "…";
}

// A download address the tray may offer to open: https, on the endpoint's host or a listed one.
bool is_trusted_download(const std::string& address, std::string_view endpoint_host,
                         const std::vector<std::string>& download_hosts) {
  if (address.size() < 8 || address.compare(0, 8, "https://") != 0) return false;
  const std::string host = url_host(address);
  if (host.empty()) return false;
  if (host == endpoint_host) return true;
  // Listed hosts pass through url_host as well, so capitals, a port or a trailing dot in an entry
  // do not prevent a match. Names must be equal as a whole: a subdomain needs its own entry.
  for (const std::string& allowed : download_hosts)
    if (host == url_host("https://" + allowed)) return true;
  return false;
}

std::string parse_error_text(const std::string& problem) {
  return "error decoding response body: " + problem;
}

UpdateCheckResult failure(std::string message) {
  UpdateCheckResult result;
  result.error = std::move(message);
  return result;
}

}  // namespace

json UpdateCheckResult::to_json() const {
  json out = json::object();
  out["updateAvailable"] = update_available;
  // A failed check gives only updateAvailable and error, so a reader must look for the error
  // before the version fields.
  if (error) {
    out["error"] = *error;
    return out;
  }
  out["currentVersion"] = current_version;
  out["latestVersion"] = latest_version;
  out["changelog"] = changelog;
  out["downloadUrl"] = download_url;
  return out;
}

std::string_view strip_version_prefix(std::string_view version) {
  if (version.starts_with('v') || version.starts_with('V')) version.remove_prefix(1);
  return version;
}

std::optional<ReleaseVersion> parse_release_version(std::string_view version) {
  if (version.size() > kMaxVersionLength) return std::nullopt;
  // Build metadata is split off first because it may contain a dash: in "1.2.0+a-b" the dash does
  // not begin a pre-release. The metadata is checked and then dropped, so it has no part in
  // comparisons.
  if (const auto plus = version.find('+'); plus != std::string_view::npos) {
    for (std::string_view piece : split_dots(version.substr(plus + 1)))
      if (!is_identifier(piece)) return std::nullopt;
    version = version.substr(0, plus);
  }
  ReleaseVersion parsed;
  // Only the first dash divides; later ones belong to an identifier, so "1.0-rc-1" has the single
  // identifier "rc-1".
  if (const auto dash = version.find('-'); dash != std::string_view::npos) {
    for (std::string_view piece : split_dots(version.substr(dash + 1))) {
      if (!is_identifier(piece)) return std::nullopt;
      parsed.prerelease.emplace_back(piece);
    }
    version = version.substr(0, dash);
  }
  const auto numbers = split_dots(version);
  if (numbers.size() > kMaxVersionPieces) return std::nullopt;
  for (std::string_view piece : numbers) {
    // Both checks come before stoul, which throws on text without digits and on a number beyond
    // its range.
    if (!is_number(piece) || piece.size() > kMaxVersionDigits) return std::nullopt;
    parsed.numbers.push_back(static_cast<std::uint32_t>(std::stoul(std::string(piece))));
  }
  return parsed;
}

bool is_newer_version(std::string_view latest, std::string_view current) {
  const auto a = parse_release_version(strip_version_prefix(latest));
  const auto b = parse_release_version(strip_version_prefix(current));
  // If either version cannot be parsed there is no order between them, and no update is reported.
  if (!a || !b) return false;
  for (std::size_t i = 0; i < std::max(a->numbers.size(), b->numbers.size()); ++i) {
    // Missing pieces count as 0, so "1.2" equals "1.2.0" and "1.2.1" is newer than both.
    const std::uint32_t x = i < a->numbers.size() ? a->numbers[i] : 0;
    const std::uint32_t y = i < b->numbers.size() ? b->numbers[i] : 0;
    if (x != y) return x > y;
  }
  return compare_prerelease(a->prerelease, b->prerelease) > 0;
}

// Returns the host in lower case, without port or trailing dots, so that callers can compare with
// ==. An empty result means the address is not http or https, carries a login or names no host.
std::string url_host(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "";
  std::string scheme(url.substr(0, scheme_end));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "http" && scheme != "https") return "";
  std::string_view authority = url.substr(scheme_end + 3);
  // A backslash ends the authority too, as browsers read it as a slash in such addresses.
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  // "https://trusted@elsewhere/" goes elsewhere: an address with a login is never trusted.
  if (authority.find('@') != std::string_view::npos) return "";
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // A bracketed IPv6 address is cut at its bracket, because its own colons would be taken for
    // the start of a port.
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  std::string lower(host);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  while (!lower.empty() && lower.back() == '.') lower.pop_back();  // "host." is "host"
  return lower;
}

UpdateCheckResult check_for_updates(HttpClient& client, const std::string& url, std::string_view own_version,
                                    std::string_view download_key, std::chrono::milliseconds timeout,
                                    const std::vector<std::string>& download_hosts) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = {{"User-Agent", kUpdateUserAgent}};
  request.timeout = timeout;
  request.follow_redirects = true;  // the vendor's site may move the endpoint; nothing secret is sent
  // The request carries the same byte limit that is passed to parse_bounded_json below.
  request.max_response_bytes = kUpdateAnswerLimits.max_bytes;

  HttpResponse response = client.send(request);
  if (!response.answered()) return failure("Could not reach update server: " + response.error);
  // An answer can arrive and still carry an error; its body is then not parsed.
  if (!response.error.empty()) return failure("Invalid response from update server: " + response.error);

  auto parsed = parse_bounded_json(response.body, kUpdateAnswerLimits, "the answer");
  if (auto* problem = std::get_if<std::string>(&parsed))
    return failure("Invalid response from update server: " + parse_error_text(*problem));
  // Refers into `parsed`, which holds the JSON value here because the problem text returned above.
  const json& body = std::get<json>(parsed);

  // Without a version there is nothing to compare: saying "latest" then would hide the failure.
  const std::string latest(strip_version_prefix(json_text_member(body, "version")));
  if (!parse_release_version(latest)) return failure(kNoVersionError);

  UpdateCheckResult result;
  result.current_version = own_version;
  // Kept without its leading "v", since update_notice writes one in front of it.
  result.latest_version = latest;
  result.update_available = is_newer_version(result.latest_version, own_version);
  result.changelog = bounded_changelog(json_text_member(body, "changelog"));
  if (body.is_object()) {
    auto downloads = body.find("downloads");
    if (downloads != body.end()) {
      for (std::string_view key : {download_key, kFallbackDownloadKey}) {
        result.download_url = json_text_member(*downloads, key);
        if (!result.download_url.empty()) break;
      }
      // The check follows the choice of entry, so a refused platform address does not lead to the
      // fallback one. It is cleared instead, and update_notice then asks no question.
      if (!is_trusted_download(result.download_url, url_host(url), download_hosts))
        result.download_url.clear();
    }
  }
  return result;
}

UpdateNotice update_notice(const UpdateCheckResult& result, std::string_view own_version) {
  const std::string own(own_version);
  if (result.error && !result.error->empty()) {
    return {MessageKind::Error, "Update Check Failed", "Could not check for updates:\n" + *result.error, ""};
  }
  if (result.update_available) {
    std::string text = "Wordloom v" + result.latest_version + " is available (you have v" + own + ").\n\n";
    if (!result.changelog.empty()) text += result.changelog + "\n\n";
    // The question goes with a non-empty address in the notice's last field; the other notices
    // leave that field empty.
    if (result.download_url.empty()) {
      text += "Download it from the Wordloom website.";
    } else {
      text += "Open the download page?";
    }
    return {MessageKind::Info, "Update Available", std::move(text), result.download_url};
  }
  return {MessageKind::Info, "No Updates Available", "You're on the latest version (v" + own + ").", ""};
}

}  // namespace wordloom
