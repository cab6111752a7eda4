// The shared HTTP client against local servers: answers and reason phrases, time limits,
// connection reuse, bounded bodies, header checks, redirects.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host_system.h"
#include "local_servers.h"

namespace wordloom {
namespace {

using testing::FakeServer;
using testing::SilentServer;
using namespace std::chrono_literals;

// Runs the shared HTTP client against local servers, so status, body, error text and connection
// use are checked from end to end. Most tests register routes on a server, make a client, send
// requests built by the helper below, then read the response or the server's record of what
// arrived. Two outcomes are kept apart: answered() tells whether a status came back, while error
// can be filled even for an answered request, as with an oversized body. The helper sets the
// address alone; a test changes the other request fields itself.
HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

TEST(HttpClient, AnswerCarriesStatusStandardReasonAndBody) {
  FakeServer server;
  server.answer_get("/gateway", 502, "<html>bad</html>", "text/html");
  // 299 has no standard phrase, so this route checks that an unusual code comes through as it is.
  server.answer_get("/odd", 299, "{}");
  auto client = make_http_client();

  HttpResponse response = client->send(get(server.base_url() + "/gateway"));
  EXPECT_TRUE(response.answered());
  EXPECT_EQ(response.status_line(), "502 Bad Gateway");
  EXPECT_EQ(response.body, "<html>bad</html>");
  EXPECT_TRUE(response.error.empty());

  EXPECT_EQ(client->send(get(server.base_url() + "/odd")).status, 299);
}

TEST(HttpClient, PostSendsBodyAndHeadersUnchanged) {
  FakeServer server;
  server.answer_post("/echo", 200, "{}");
  auto client = make_http_client();
  HttpRequest request;
  request.method = "POST";
  request.url = server.base_url() + "/echo";
  request.headers = {{"Content-Type", "application/json"}, {"x-api-key", "k-123"}};
  request.body =
      std::string(3 * 1024 * 1024, 'x');  // large enough that a client might wait for "100 Continue"

  EXPECT_EQ(client->send(request).status, 200);
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header("x-api-key"), "k-123");
  // Comparing sizes makes a failure print two numbers near 3,145,728 instead of megabytes of text.
  EXPECT_EQ(seen.body.size(), request.body.size());
  EXPECT_FALSE(seen.has_header("Expect"));
}

TEST(HttpClient, SecondRequestToTheSameHostReusesTheConnection) {
  FakeServer server(/*idle_seconds=*/1);  // the connection must still be there for the second request
  server.answer_get("/ping", 200, "{}");
  auto client = make_http_client();
  client->send(get(server.base_url() + "/ping"));
  client->send(get(server.base_url() + "/ping"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The client's port identifies its TCP connection: two requests from one port came over one
  // connection.
  EXPECT_EQ(seen[0].remote_port, seen[1].remote_port) << "a new connection was opened";
}

TEST(HttpClient, ManyThreadsShareOneClient) {
  FakeServer server;
  server.answer_get("/ping", 200, "pong");
  auto client = make_http_client();
  // Atomic because four threads count into it at once.
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (client->send(get(server.base_url() + "/ping")).body == "pong") ++ok;
      }
    });
  }
  // Joining comes first: the threads use the client, the server and ok by reference, and 4 x 10 =
  // 40 is only certain once all have ended.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok.load(), 40);
}

TEST(HttpClient, TransportFailuresComeBackAsErrors) {
  auto client = make_http_client();
  HttpResponse refused = client->send(get(testing::closed_port_url() + "/x"));
  EXPECT_FALSE(refused.answered());
  // Status 0 stands for no answer at all, so it cannot be confused with a code a server sent.
  EXPECT_EQ(refused.status, 0);
  EXPECT_NE(refused.error.find("error sending request: "), std::string::npos) << refused.error;

  HttpResponse unsupported = client->send(get("file:///etc/passwd"));
  EXPECT_FALSE(unsupported.answered()) << "only http and https are spoken";
}

TEST(HttpClient, DefaultAndPerRequestTimeLimits) {
  SilentServer silent;
  auto client = make_http_client({.default_timeout = 300ms});

  auto started = std::chrono::steady_clock::now();
  HttpResponse by_default = client->send(get(silent.base_url() + "/"));
  EXPECT_FALSE(by_default.answered());
  EXPECT_NE(by_default.error.find("timed out"), std::string::npos) << by_default.error;

  HttpRequest own_limit = get(silent.base_url() + "/");
  own_limit.timeout = 100ms;  // replaces the default
  EXPECT_FALSE(client->send(own_limit).answered());
  // The clock started before both requests, which should take about 300 + 100 = 400 ms. Five
  // seconds leaves room for a slow machine and still catches a limit that is ignored.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(HttpClient, OversizedBodiesAreRefusedWithOrWithoutALength) {
  FakeServer server;
  const std::string big(2 * 1024 * 1024, 'a');
  server.answer_get("/sized", 200, big);
  // A chunked answer carries no Content-Length, so the client can find out that 2 MB exceeds its 1
  // MB limit only by counting what arrives.
  server.on_get("/streamed", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      sink.write(big.data(), big.size());
      sink.done();
      return true;
    });
  });
  auto client = make_http_client({.max_response_bytes = 1024 * 1024});
  for (const char* path : {"/sized", "/streamed"}) {
    HttpResponse response = client->send(get(server.base_url() + path));
    // The status is kept although the body is dropped, so a caller must look at error too and not
    // take 200 alone as success.
    EXPECT_TRUE(response.answered()) << path << ": " << response.error;
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_TRUE(response.body.empty()) << path;
    EXPECT_NE(response.error.find("larger than 1 MB"), std::string::npos) << path << ": " << response.error;
  }
}

TEST(HttpClient, HeadersThatCannotBeSentAreRefusedWithoutTheirValue) {
  struct Case {
    std::string name, value;
    bool refused;
  };
  // A line break in a value would start a new header line, and a name may be neither empty nor
  // contain a space. The NUL case passes its length, 3, because a plain literal would end at "a".
  // A tab inside a value is allowed.
  const std::vector<Case> cases = {
      {"Authorization", "Bearer sk-abc\ndef", true},
      {"x-api-key", "sk\r\nInjected: 1", true},
      {"x-api-key", std::string("a\0b", 3), true},
      {"Bad Name", "hidden-1", true},
      {"", "hidden-2", true},
      {"x-api-key", "sk-plain\twith-tab", false},
      {"User-Agent", "Wordloom-App/1.3.0", false},
  };
  FakeServer server;
  server.answer_get("/h", 200, "{}");
  auto client = make_http_client();
  for (const auto& c : cases) {
    EXPECT_EQ(!header_problem(c.name, c.value).empty(), c.refused) << c.name;
    HttpRequest request = get(server.base_url() + "/h");
    request.headers = {{c.name, c.value}};
    HttpResponse response = client->send(request);
    EXPECT_EQ(!response.answered(), c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(response.error.find(c.value), std::string::npos) << "the value leaked: " << response.error;
    }
  }
  // Five of the seven cases are refused, which leaves two requests for the server to see.
  EXPECT_EQ(server.requests().size(), 2u) << "refused requests must not reach the server";
}

TEST(HttpClient, RedirectsAreFollowedOnlyWhenAskedFor) {
  FakeServer server;
  server.on_get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
  server.answer_get("/new", 200, "moved here");
  auto client = make_http_client();

  HttpRequest request = get(server.base_url() + "/old");
  // Without following, the 302 itself is the answer. The same request is then sent again with only
  // the flag changed.
  EXPECT_EQ(client->send(request).status, 302);
  request.follow_redirects = true;
  HttpResponse followed = client->send(request);
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "moved here");
}

TEST(HttpClient, StandardReasonPhrases) {
  EXPECT_STREQ(standard_reason_phrase(200), "OK");
  EXPECT_STREQ(standard_reason_phrase(401), "Unauthorized");
  EXPECT_STREQ(standard_reason_phrase(502), "Bad Gateway");
  EXPECT_STREQ(standard_reason_phrase(299), "");
  HttpResponse unknown{299, "", "", ""};
  // With no phrase the line is the bare number, without a trailing space.
  EXPECT_EQ(unknown.status_line(), "299");
}

}  // namespace
}  // namespace wordloom
