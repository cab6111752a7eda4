// The update check: the version comparison, the request and the answers of a fake update
// endpoint, the command, and the tray flow's dialogs.

#include <gtest/gtest.h>

#include "build_config.h"
#include "commands/update_check.h"
#include "local_servers.h"
#include "service_app.h"
#include "stalled_resolver.h"
#include "unicode_text.h"
#include "updates.h"

namespace wordloom {
namespace {

using nlohmann::json;
using testing::FakeServer;
using namespace std::chrono_literals;

// Serves as the fake server's route and as the suffix of the address given to the check; the two
// must match for the prepared answer to be found.
constexpr const char* kPath = "/wp-json/wordloom/v1/app-info";

struct VersionCase {
  std::string version;
  // The version with at most one leading v removed, also for texts that are no version: `vv2.0`
  // leaves `v2.0`, which then fails to parse.
  std::string latest;  // as answered in latestVersion
  bool valid;          // a version the answer may name
  bool update;         // newer than 1.3.5
};

class VersionComparison : public ::testing::TestWithParam<VersionCase> {};

// Parsing gets the stripped text, while the comparison gets the version as the server would send
// it. The comparison therefore has to cope with the prefix itself, and has to answer false for a
// text that is no version instead of failing.
TEST_P(VersionComparison, AgainstOwnVersion) {
  const VersionCase& c = GetParam();
  EXPECT_EQ(std::string(strip_version_prefix(c.version)), c.latest);
  EXPECT_EQ(parse_release_version(c.latest).has_value(), c.valid) << c.version;
  EXPECT_EQ(is_newer_version(c.version, "1.3.5"), c.update) << c.version;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionComparison,
    ::testing::Values(VersionCase{"v1.3.5", "1.3.5", true, false}, VersionCase{"1.3.5", "1.3.5", true, false},
                      VersionCase{"1.3.6", "1.3.6", true, true}, VersionCase{"1.4", "1.4", true, true},
                      VersionCase{"1.3", "1.3", true, false}, VersionCase{"2", "2", true, true},
                      VersionCase{"1.3.5.1", "1.3.5.1", true, true},
                      VersionCase{"1.3.5.0", "1.3.5.0", true, false},
                      // a tag prefix is one v, of either case
                      VersionCase{"V2.0", "2.0", true, true}, VersionCase{"v2.0", "2.0", true, true},
                      VersionCase{"vv2.0", "v2.0", false, false},
                      // pre-releases come before their release, after the release before
                      VersionCase{"1.4.0-beta", "1.4.0-beta", true, true},
                      VersionCase{"1.3.6-beta", "1.3.6-beta", true, true},
                      VersionCase{"1.3.5-rc.1", "1.3.5-rc.1", true, false},
                      VersionCase{"v1.3.5-0", "1.3.5-0", true, false},
                      VersionCase{"1.3.5+build.7", "1.3.5+build.7", true, false},
                      VersionCase{"1.3.6-rc.1+linux", "1.3.6-rc.1+linux", true, true},
                      // not versions
                      VersionCase{"1.4.0-", "1.4.0-", false, false},
                      VersionCase{"1.4.0-beta..1", "1.4.0-beta..1", false, false},
                      VersionCase{"1.4.0-be_ta", "1.4.0-be_ta", false, false},
                      VersionCase{"1.4.0+", "1.4.0+", false, false}, VersionCase{"1.+4", "1.+4", false, false},
                      VersionCase{"1.3.+", "1.3.+", false, false},
                      VersionCase{"1.3.1234567890", "1.3.1234567890", false, false},
                      VersionCase{"1.3.999999999", "1.3.999999999", true, true},
                      VersionCase{"1.4.0-" + std::string(60, 'a'), "1.4.0-" + std::string(60, 'a'), false, false},
                      VersionCase{"0.9.9", "0.9.9", true, false}, VersionCase{"", "", false, false},
                      VersionCase{"latest", "latest", false, false}, VersionCase{"1..4", "1..4", false, false}));

// Semantic versioning's own example of precedence, each newer than all before it.
TEST(VersionComparison, PreReleasesInSemanticVersioningOrder) {
  // Numeric parts compare as numbers, so beta.2 comes before beta.11, and they rank below words,
  // so alpha.1 comes before alpha.beta. When one list of parts begins the other, the shorter comes
  // first. The entry with the long run of zeros has the value 2 and so follows those starting with
  // 0; leading zeros must neither be refused nor change the value.
  const std::vector<std::string> ascending = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                              "1.0.0-beta",   "1.0.0-beta.2",  "1.0.0-beta.11",
                                              "1.0.0-rc.1",   "1.0.0",         "1.0.1-0",
                                              "1.0.1-0.0.1",  "1.0.1-00000000000000000002", "1.0.1"};
  // Compares all 144 ordered pairs, each version with itself included: that catches a comparison
  // that calls equal versions newer, or one that answers true in both directions.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j)
      EXPECT_EQ(is_newer_version(ascending[j], ascending[i]), j > i) << ascending[j] << " vs " << ascending[i];
  }
}

// What the command answers for each reply of the endpoint.
struct EndpointCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  int status;
  std::string body;
  json expected;  // the whole answer, or only {"updateAvailable": false, "error": prefix…} for failures
};

class UpdateEndpoint : public ::testing::TestWithParam<EndpointCase> {};

// Each case runs the check against its own local server and compares the JSON form of the result,
// then looks at what the server received.
TEST_P(UpdateEndpoint, Answer) {
  const EndpointCase& c = GetParam();
  FakeServer server;
  server.answer_get(kPath, c.status, c.body);
  auto client = make_http_client();
  json answer = check_for_updates(*client, server.base_url() + kPath, "1.3.5", "linux_x64",
                                  kUpdateCheckTimeout, {"dl.example"})
                    .to_json();
  // Failures are compared by the start of their text because the rest may be the JSON parser's
  // wording. The size of two makes sure that no version or download address comes along with an
  // error.
  if (c.expected.contains("error")) {
    EXPECT_EQ(answer.size(), 2u) << answer;
    EXPECT_EQ(answer["updateAvailable"], false);
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with(c.expected["error"].get<std::string>()))
        << answer;
  } else {
    EXPECT_EQ(answer, c.expected);
  }
  auto seen = server.requests();
  // One check makes one request, with no retry even after a 503 or an unreadable body. It is an
  // assertion because the lines below index the first request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("User-Agent"), "Wordloom-App/1.3.0");
  EXPECT_TRUE(seen[0].body.empty());
}

// Shared by the answers where the version is missing, is not a string or does not parse, and by an
// answer that is not an object: the user sees one text for all of them.
constexpr const char* kNoVersion = "Invalid response from update server: the answer names no version";

// A successful answer has all five keys; a missing changelog or an unusable address is an empty
// string, not an absent key. The current version is fixed to the 1.3.5 that the tests pass in.
json success(bool update, const std::string& latest, const std::string& changelog, const std::string& url) {
  return {{"updateAvailable", update},
          {"currentVersion", "1.3.5"},
          {"latestVersion", latest},
          {"changelog", changelog},
          {"downloadUrl", url}};
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateEndpoint,
    ::testing::Values(
        EndpointCase{
            "newer", 200,
            R"({"version":"v1.4.0","changelog":"Faster.","downloads":{"win_x64":"https://dl.example/win"}})",
            success(true, "1.4.0", "Faster.", "https://dl.example/win")},
        EndpointCase{
            "this_platform_first", 200,
            R"({"version":"1.4.0","downloads":{"win_x64":"https://dl.example/win","linux_x64":"https://dl.example/linux"}})",
            success(true, "1.4.0", "", "https://dl.example/linux")},
        EndpointCase{"same", 200, R"({"version":"1.3.5","changelog":"x"})", success(false, "1.3.5", "x", "")},
        EndpointCase{"no_downloads", 200, R"({"version":"2.0"})", success(true, "2.0", "", "")},
        EndpointCase{"wrong_types", 200, R"({"version":"2","changelog":["a"],"downloads":{"win_x64":5}})",
                     success(true, "2", "", "")},
        EndpointCase{"version_not_a_string", 200, R"({"version":2})", {{"error", kNoVersion}}},
        EndpointCase{"no_version", 200, R"({"changelog":"Faster."})", {{"error", kNoVersion}}},
        EndpointCase{"version_without_numbers", 200, R"({"version":"latest"})", {{"error", kNoVersion}}},
        EndpointCase{"not_an_object", 200, "[1]", {{"error", kNoVersion}}},
        EndpointCase{"error_status_with_json", 503, R"({"version":"1.9"})", success(true, "1.9", "", "")},
        EndpointCase{"not_json",
                     200,
                     "<html>maintenance</html>",
                     {{"error", "Invalid response from update server: error decoding response body: "}}},
        EndpointCase{"empty", 404, "", {{"error", "Invalid response from update server: "}}},
        // The answer decides what the tray offers to open: only https pages on a trusted host.
        EndpointCase{"download_over_http", 200,
                     R"({"version":"2","downloads":{"linux_x64":"http://dl.example/"}})",
                     success(true, "2", "", "")},
        EndpointCase{"download_elsewhere", 200,
                     R"({"version":"2","downloads":{"linux_x64":"https://evil.example/dl"}})",
                     success(true, "2", "", "")},
        EndpointCase{"download_behind_a_login", 200,
                     R"({"version":"2","downloads":{"linux_x64":"https://dl.example@evil.example/"}})",
                     success(true, "2", "", "")},
        EndpointCase{"download_on_the_endpoints_host", 200,
                     R"({"version":"2","downloads":{"linux_x64":"https://127.0.0.1/dl"}})",
                     success(true, "2", "", "https://127.0.0.1/dl")},
        EndpointCase{"download_on_a_listed_host_in_capitals", 200,
                     R"({"version":"2","downloads":{"linux_x64":"https://DL.Example./linux"}})",
                     success(true, "2", "", "https://DL.Example./linux")},
        EndpointCase{"version_of_5000_digits",
                     200,
                     R"({"version":")" + std::string(5000, '9') + R"("})",
                     {{"error", kNoVersion}}},
        EndpointCase{
            "version_of_too_many_numbers", 200, R"({"version":"1.2.3.4.5.6.7"})", {{"error", kNoVersion}}},
        EndpointCase{"pre_release", 200, R"({"version":"1.4.0-beta"})", success(true, "1.4.0-beta", "", "")},
        EndpointCase{"upper_case_tag_prefix", 200, R"({"version":"V2.0"})", success(true, "2.0", "", "")},
        EndpointCase{"pre_release_of_this_version", 200, R"({"version":"v1.3.5-rc.1"})",
                     success(false, "1.3.5-rc.1", "", "")},
        EndpointCase{"version_with_a_bad_suffix", 200, R"({"version":"1.4.0-beta!"})", {{"error", kNoVersion}}},
        EndpointCase{"version_with_an_empty_number", 200, R"({"version":"1..4"})", {{"error", kNoVersion}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer is a few hundred bytes; hostile ones are refused before they are parsed, which would
// cost a hundred times their size.
TEST(UpdateCheck, AnswersBeyondTheirLimitsAreRefused) {
  struct Case {
    std::string body;
    const char* error;
  };
  // Each body breaks a different limit, and the whole error text is compared to show which one
  // stopped it. The first would also nest too deeply, but must be reported as too large, so the
  // size is checked first. The second has 101 levels, its outer object and 100 arrays.
  for (const Case& c : {
           Case{std::string(4 * 1024 * 1024, '['),
                "Invalid response from update server: error reading response body: the response body is "
                "larger than 1 MB"},
           Case{R"({"version":"2","x":)" + std::string(100, '[') + std::string(100, ']') + "}",
                "Invalid response from update server: error decoding response body: the answer nests values "
                "more than 32 levels deep"},
           Case{R"({"version":"2","x":[)" +
                    [] {
                      std::string many;
                      // Together with the closing `[]` this makes 20,001 empty arrays in about 60
                      // kB and only three levels deep, so neither the size nor the depth limit can
                      // trigger before the count does.
                      for (int i = 0; i < 20'000; ++i) many += "[],";
                      return many;
                    }() +
                    "[]]}",
                "Invalid response from update server: error decoding response body: the answer holds more "
                "than 10000 values"},
       }) {
    FakeServer server;
    server.answer_get(kPath, 200, c.body);
    auto client = make_http_client();
    EXPECT_EQ(check_for_updates(*client, server.base_url() + kPath, "1.3.5", "linux_x64").error, c.error);
  }
}

TEST(UpdateCheck, LongChangelogIsCutAtACharacter) {
  FakeServer server;
  // One repetition is 25 bytes, with two for Ü and three for ✓, so the loop below ends at 20,000
  // bytes after 800 rounds. The wide characters give a cut by bytes a chance to land inside one.
  std::string changelog;
  while (changelog.size() < 20000) changelog += "Schnellere Übergabe ✓ ";
  server.answer_get(kPath, 200, json({{"version", "2"}, {"changelog", changelog}}).dump());
  auto client = make_http_client();
  const std::string shown =
      check_for_updates(*client, server.base_url() + kPath, "1.3.5", "linux_x64").changelog;
  // The limit includes the ellipsis, so the text has to be cut early enough to leave room for its
  // three bytes.
  EXPECT_LE(shown.size(), kMaxChangelogBytes);
  EXPECT_TRUE(shown.ends_with("…")) << shown.substr(shown.size() - 10);
  // What precedes the ellipsis must be an unchanged beginning of the original.
  EXPECT_TRUE(changelog.starts_with(shown.substr(0, shown.size() - std::string("…").size())));
  // Needed besides the comparison above, which would also accept a text that ends in the middle of
  // a ✓.
  EXPECT_TRUE(is_valid_utf8(shown));
}

TEST(UpdateCheck, UnreachableOrSilentServer) {
  auto client = make_http_client();
  // Nothing listens on this port, so the connection itself fails and no time limit is needed.
  json refused =
      check_for_updates(*client, testing::closed_port_url() + kPath, "1.3.5", "linux_x64").to_json();
  EXPECT_EQ(refused["updateAvailable"], false);
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("Could not reach update server: ")) << refused;

  testing::SilentServer silent;
  // The short limit replaces the default to keep the test quick. Running out of time is reported
  // with the same opening words as a refused connection.
  json silent_answer =
      check_for_updates(*client, silent.base_url() + kPath, "1.3.5", "linux_x64", 1s).to_json();
  EXPECT_TRUE(silent_answer["error"].get<std::string>().starts_with("Could not reach update server: "))
      << silent_answer;
}

// The limit holds for the whole check, name resolution included: a name whose resolution stalls
// ends it as a silent server does.
TEST(UpdateCheck, TheTimeLimitCoversNameResolution) {
  // Elsewhere getaddrinfo is not replaced, and the name would go to the system's resolver.
  if (!testing::kCanStallResolution) GTEST_SKIP() << "the stalling resolver stands in for Linux's only";
  // Its destructor wakes the lookups that are still waiting, so one left behind by the check fails
  // then instead of holding on for the full 30 seconds.
  testing::StalledResolution stall;
  auto client = make_http_client();
  // The steady clock is not moved by changes to the system time, which would distort the
  // measurement.
  const auto started = std::chrono::steady_clock::now();
  const json answer = check_for_updates(*client, std::string("http://") + testing::kStalledHost + kPath,
                                        "1.3.5", "linux_x64", 300ms)
                          .to_json();
  // A third of 30 seconds is 10: far more than the 300 ms limit, to allow for a slow machine, yet
  // well below the time a check would take that waited for the resolver. The elapsed time is the
  // real proof here, as a lookup that fails late could end in a similar error text.
  EXPECT_LT(std::chrono::steady_clock::now() - started, testing::kStalledResolutionLimit / 3);
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("Could not reach update server: ")) << answer;
}

TEST(CheckForUpdatesCommand, UsesTheConfiguredEndpoint) {
  FakeServer server;
  server.answer_get(kPath, 200, R"({"version":"9.0"})");
  // Set before the app exists and kept until the end of the test, so the command finds the local
  // server and not the configured public address.
  testing::ScopedEnv endpoint("WORDLOOM_UPDATE_URL", server.base_url() + kPath);
  testing::ServiceApp t;
  EXPECT_EQ(t.call("check_for_updates"), success(true, "9.0", "", ""));
  // The command compares with the built-in version, while success() has 1.3.5 written in. When the
  // version is raised, this line names the cause and the expected answers have to follow.
  EXPECT_EQ(std::string(build::kVersion), "1.3.5");
}

struct NoticeCase {
  const char* name;
  UpdateCheckResult result;
  bool answer_yes;     // what the user answers when asked
  std::string dialog;  // "message", or "ask" (Yes/No)
  MessageKind kind;
  std::string title;
  std::string text;
  // The address the opener is handed, empty if it must not be called. It is also filled in where
  // opening fails, because the fake records the address in that case too.
  std::string opened;
  // Empty means that the address opened. This field and the next have defaults so that the rows
  // without a second dialog can leave them out.
  OpenFailure open_failure = std::nullopt;  // what the opener answers
  std::string then = "";                    // the error message shown after the dialog, if any
};

class TrayUpdateFlow : public ::testing::TestWithParam<NoticeCase> {};

// Calls the dialog step directly with a prepared result, so no server or worker is involved and
// the recorded dialogs are complete when it returns.
TEST_P(TrayUpdateFlow, DialogThenDownloadPage) {
  const NoticeCase& c = GetParam();
  testing::ServiceApp t;
  // The answers of both fakes must be in place before the call below, which asks and opens in one
  // go.
  t.dialogs.answer_yes = c.answer_yes;
  t.base.opener.failure = c.open_failure;
  show_update_outcome(t.app, c.result);
  auto calls = t.dialogs.calls();
  // Stops the test on a wrong count, as the checks below index the calls. A second dialog appears
  // only when opening the page went wrong.
  ASSERT_EQ(calls.size(), c.then.empty() ? 1u : 2u);
  if (!c.then.empty()) {
    EXPECT_EQ(calls[1].what, "message");
    EXPECT_EQ(calls[1].kind, MessageKind::Error);
    EXPECT_EQ(calls[1].text, c.then);
  }
  EXPECT_EQ(calls[0].what, c.dialog);
  EXPECT_EQ(calls[0].kind, c.kind);
  EXPECT_EQ(calls[0].title, c.title);
  EXPECT_EQ(calls[0].text, c.text);
  // For the `file:` address the list must stay empty: the scheme is refused before the opener is
  // reached, whereas a missing browser is noticed only after the opener was called.
  EXPECT_EQ(t.base.opener.urls,
            c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
}

// The fields are filled by position, in the order of UpdateCheckResult; the empty last one, the
// error, marks a check that succeeded.
UpdateCheckResult result(bool update, std::string latest, std::string changelog, std::string url) {
  return {update, "1.3.5", std::move(latest), std::move(changelog), std::move(url), std::nullopt};
}
// Leaves even the current version empty, so the failure dialog can draw on nothing but the error
// text.
UpdateCheckResult failed(std::string error) {
  return {false, "", "", "", "", std::move(error)};
}

// The beginning shared by the rows whose latest version is 2. It ends with the blank line, so
// without a changelog the question follows directly and no second gap appears.
const std::string kAvailable = "Wordloom v2 is available (you have v1.3.5).\n\n";

// Yes or No is asked only when there is an address to open; without one a plain message points to
// the website, whatever answer_yes says. An up-to-date result ignores both its changelog and its
// address. The `file:` row is still asked about, and is refused only after the Yes.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, TrayUpdateFlow,
    ::testing::Values(
        NoticeCase{
            "yes_with_changelog", result(true, "1.4.0", "Faster.\nFixes.", "https://dl.example/win"), true,
            "ask", MessageKind::Info, "Update Available",
            "Wordloom v1.4.0 is available (you have v1.3.5).\n\nFaster.\nFixes.\n\nOpen the download page?",
            "https://dl.example/win"},
        NoticeCase{"no_opens_nothing", result(true, "2", "", "https://dl.example/"), false, "ask",
                   MessageKind::Info, "Update Available", kAvailable + "Open the download page?", ""},
        NoticeCase{"without_download_address", result(true, "2", "", ""), true, "message", MessageKind::Info,
                   "Update Available", kAvailable + "Download it from the Wordloom website.", ""},
        NoticeCase{"download_address_that_is_not_a_web_page", result(true, "2", "", "file:///usr/bin/evil"),
                   true, "ask", MessageKind::Info, "Update Available", kAvailable + "Open the download page?",
                   "", std::nullopt, "This address is not opened: the scheme `file` is not opened"},
        NoticeCase{"no_browser_starts", result(true, "2", "", "https://dl.example/"), true, "ask",
                   MessageKind::Info, "Update Available", kAvailable + "Open the download page?",
                   "https://dl.example/", "no handler", "No browser could be opened: no handler"},
        NoticeCase{"up_to_date", result(false, "1.3.5", "ignored", "https://dl.example/"), true, "message",
                   MessageKind::Info, "No Updates Available", "You're on the latest version (v1.3.5).", ""},
        NoticeCase{"failure", failed("Could not reach update server: refused"), true, "message",
                   MessageKind::Error, "Update Check Failed",
                   "Could not check for updates:\nCould not reach update server: refused", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrayUpdateFlow, RunsAsATaskAndReportsTheEndpointsAnswer) {
  // Server and variable are declared before the app and so outlive it, which matters because the
  // check runs on a worker and may read them after the call below has returned.
  FakeServer server;
  server.answer_get(kPath, 200, R"({"version":"1.3.5"})");
  testing::ScopedEnv endpoint("WORDLOOM_UPDATE_URL", server.base_url() + kPath);
  testing::ServiceApp t;
  tray_update_check(t.app);  // returns at once; the dialog follows from a worker
  // Waits in steps of 10 ms for at most 5 seconds and goes on as soon as a dialog is recorded. If
  // none comes, the count below fails instead of the test hanging.
  for (int i = 0; i < 500 && t.dialogs.calls().empty(); ++i) std::this_thread::sleep_for(10ms);
  auto calls = t.dialogs.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "No Updates Available");
}

}  // namespace
}  // namespace wordloom
