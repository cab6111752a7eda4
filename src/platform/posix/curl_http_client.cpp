// The libcurl client. Each request borrows an easy handle from a small pool and gives it back
// afterwards; a handle keeps its open connections, so the next request to the same host reuses
// one (the pool hands out the most recently returned handle first). Handles are never used by two
// threads at once. Name lookups and TLS sessions are shared between handles under locks.
//
// A watched request (one that streams its body to the caller or can be stopped) runs on a multi
// handle of its own, polled every few milliseconds: that is what lets a stop close the connection
// at once and lets the time limit apply to each wait for the next piece instead of the whole body.

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>

#include "posix/curl_http_client.h"

namespace wordloom::posix {

namespace {

constexpr std::size_t kMaxIdleHandles = 8;
constexpr long kMaxRedirects = 10;
constexpr int kWatchIntervalMs = 20;

using Clock = std::chrono::steady_clock;

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer collects through libcurl's callbacks.
struct Transfer {
  std::size_t max_bytes = 0;
  bool follow_redirects = false;
  std::string* body = nullptr;
  const std::function<void(std::string_view)>* on_body = nullptr;  // streamed instead of kept
  std::size_t body_bytes = 0;
  std::size_t received_bytes = 0;  // head and body, to tell a stalled exchange
  bool too_large = false;

  long status = 0;
  std::string reason;
  bool headers_done = false;  // the blank line after the current header block arrived
  bool is_redirect = false;   // the current block is a redirect that libcurl will follow
  bool final_headers() const { return headers_done && status >= 200 && !is_redirect; }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->received_bytes += n;
  if (t->body_bytes + n > t->max_bytes) {
    t->too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  t->body_bytes += n;
  // Only the final answer's body is streamed; a redirect's or an interim answer's is not.
  if (t->on_body && *t->on_body && t->final_headers())
    (*t->on_body)(std::string_view(data, n));
  else
    t->body->append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->received_bytes += n;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.substr(0, 5) == "HTTP/") {
    // A new header block: "HTTP/1.1 502 Bad Gateway" or "HTTP/2 200".
    t->headers_done = false;
    t->is_redirect = false;
    t->status = 0;
    t->reason.clear();
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view rest = line.substr(space + 1);
      long code = 0;
      std::size_t i = 0;
      while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9')
        code = code * 10 + (rest[i++] - '0');
      t->status = code;
      if (i < rest.size() && rest[i] == ' ') t->reason = std::string(rest.substr(i + 1));
    }
  } else if (line.empty()) {
    t->headers_done = true;
  } else if (t->follow_redirects && t->status >= 300 && t->status < 400 && line.size() > 9) {
    std::string name(line.substr(0, 9));
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name == "location:") t->is_redirect = true;
  }
  return n;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options) : options_(options) {
    initialise_curl_once();
    share_ = curl_share_init();
    if (share_) {
      // A share that cannot be set up is dropped: requests then work without sharing.
      bool ok = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlHttpClient::lock) == CURLSHE_OK &&
                curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlHttpClient::unlock) == CURLSHE_OK &&
                curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
      if (!ok) {
        curl_share_cleanup(share_);
        share_ = nullptr;
      }
    }
  }

  ~CurlHttpClient() override {
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
    if (share_) curl_share_cleanup(share_);
  }

  HttpResponse send(const HttpRequest& request) override {
    HttpResponse response;
    for (const auto& [name, value] : request.headers) {
      if (std::string problem = header_problem(name, value); !problem.empty()) {
        response.error = "builder error: " + problem;
        return response;
      }
    }

    CURL* handle = acquire();
    if (!handle) {
      response.error = "could not create a network request";
      return response;
    }

    Transfer transfer;
    transfer.max_bytes = response_limit(request, options_.max_response_bytes);
    transfer.follow_redirects = request.follow_redirects;
    transfer.body = &response.body;
    if (request.on_body) transfer.on_body = &request.on_body;

    curl_slist* headers = nullptr;
    bool headers_ok = true;
    auto add_header = [&](const std::string& line) {
      curl_slist* next = curl_slist_append(headers, line.c_str());
      if (!next)
        headers_ok = false;
      else
        headers = next;
    };
    for (const auto& [name, value] : request.headers)
      add_header(value.empty() ? name + ";" : name + ": " + value);
    // libcurl would otherwise wait for "100 Continue" before sending a large body.
    if (!request.body.empty()) add_header("Expect:");

    std::array<char, CURL_ERROR_SIZE> error_text{};
    const auto timeout = request.timeout.count() > 0 ? request.timeout : options_.default_timeout;

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leads from https to plain http.
    const bool secure = request.url.size() >= 8 && (request.url.compare(0, 8, "https://") == 0 ||
                                                    request.url.compare(0, 8, "HTTPS://") == 0);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A watched request limits each wait itself (see perform_watched).
    if (request.watched())
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    else
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Both limits count name resolution, but when one ends it libcurl would still wait for its
    // resolver thread to return (once 51.9 s for a 30 s limit). This leaves that thread to end
    // on its own, and the request ends on time.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.max_bytes));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    if (share_) curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);

    if (request.method == "GET") {
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
      if (request.method == "POST")
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
      else
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    }

    std::string watch_problem;
    CURLcode code = CURLE_OUT_OF_MEMORY;
    if (headers_ok)
      code = request.watched() ? perform_watched(handle, request, timeout, transfer, watch_problem)
                               : curl_easy_perform(handle);
    curl_slist_free_all(headers);

    if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
      response.status = status;
    } else {
      std::string why = !watch_problem.empty() ? watch_problem
                        : error_text[0]        ? std::string(error_text.data())
                                               : curl_easy_strerror(code);
      if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        why = response_too_large_text(transfer.max_bytes);
      }
      if (transfer.final_headers() || transfer.too_large ||
          (code == CURLE_FILESIZE_EXCEEDED && transfer.status >= 200)) {
        response.status = transfer.status;
        response.error = "error reading response body: " + why;
        response.body.clear();
      } else {
        response.error = "error sending request: " + why;
        response.body.clear();
      }
    }
    if (response.status > 0) {
      const char* standard = standard_reason_phrase(response.status);
      response.status_text = *standard ? standard : transfer.reason;
    }
    release(handle);
    return response;
  }

 private:
  // Runs the transfer on a multi handle of its own, asking `should_stop` between waits of at most
  // kWatchIntervalMs, and ends it when no byte arrived for `idle_limit`. Leaving early closes the
  // connection; `problem` then says why.
  static CURLcode perform_watched(CURL* handle, const HttpRequest& request,
                                  std::chrono::milliseconds idle_limit, const Transfer& transfer,
                                  std::string& problem) {
    CURLM* multi = curl_multi_init();
    if (!multi || curl_multi_add_handle(multi, handle) != CURLM_OK) {
      if (multi) curl_multi_cleanup(multi);
      return CURLE_OUT_OF_MEMORY;
    }
    const auto started = Clock::now();
    auto last_activity = started;
    std::size_t seen = 0;
    CURLcode code = CURLE_OK;
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        code = CURLE_OUT_OF_MEMORY;
        break;
      }
      if (running == 0) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
          if (message->msg == CURLMSG_DONE) code = message->data.result;
        }
        break;
      }
      if (request.should_stop && request.should_stop()) {
        problem = kStoppedByCaller;
        code = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      const auto now = Clock::now();
      if (transfer.received_bytes != seen) {
        seen = transfer.received_bytes;
        last_activity = now;
      } else if (now - last_activity >= idle_limit) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
        problem = "Operation timed out after " + std::to_string(elapsed) + " milliseconds with " +
                  std::to_string(transfer.body_bytes) + " bytes received";
        code = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, kWatchIntervalMs, nullptr);
    }
    curl_multi_remove_handle(multi, handle);
    curl_multi_cleanup(multi);
    return code;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlHttpClient*>(user)->locks_[static_cast<std::size_t>(data) % kLockSlots].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlHttpClient*>(user)->locks_[static_cast<std::size_t>(data) % kLockSlots].unlock();
  }

  CURL* acquire() {
    {
      std::lock_guard lock(pool_mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void release(CURL* handle) {
    curl_easy_reset(handle);  // drops every option (and pointer into this request) but keeps connections
    std::lock_guard lock(pool_mutex_);
    if (idle_.size() < kMaxIdleHandles) {
      idle_.push_back(handle);
      return;
    }
    curl_easy_cleanup(handle);
  }

  static constexpr std::size_t kLockSlots = CURL_LOCK_DATA_LAST;

  const HttpClientOptions options_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kLockSlots> locks_;
  std::mutex pool_mutex_;
  std::vector<CURL*> idle_;
};

}  // namespace

std::shared_ptr<HttpClient> make_curl_client(HttpClientOptions options) {
  return std::make_shared<CurlHttpClient>(options);
}

}  // namespace wordloom::posix
