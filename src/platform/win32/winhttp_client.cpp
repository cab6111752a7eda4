// The WinHTTP client. One synchronous WinHTTP session per client: WinHTTP lets many threads use a
// session at once, and it keeps the session's connections open for the next request to the same
// host. Each request runs on its caller's thread with its own connection and request handles.
//
// WinHTTP's time limits apply to each step (name lookup, connecting, sending, waiting for the
// answer, each read), not to the whole exchange. So before every step the limits are set to what
// is left of the exchange's time, and the body is read against the same deadline. A streamed
// body's deadline moves on with every piece instead.
//
// A watched request (streamed, or one its caller may stop) has a watcher thread that asks the
// caller every few milliseconds and closes the request handle on a stop: closing is what cancels
// a WinHTTP call blocked on another thread.
//
// A kept-alive connection the server has just closed fails the next request sent over it before
// any answer arrives; such a request is sent once more, over a new connection.

#include "win32/winhttp_client.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "win32/wide_text.h"

namespace wordloom::win32 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kMaxRedirects = 10;
// WinHTTP asks for a request to be sent again after a proxy login step; never loop on it.
constexpr int kMaxResends = 3;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr auto kWatchInterval = std::chrono::milliseconds(20);

struct HandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool set_option(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof value);
}

// A field of the answer's head as text; nothing when the answer does not have it.
std::optional<std::wstring> query_text(HINTERNET request, DWORD field) {
  DWORD bytes = 0;
  if (WinHttpQueryHeaders(request, field, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                          WINHTTP_NO_HEADER_INDEX))
    return std::wstring();
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, field, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

std::string lowercase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Spaces and bytes beyond ASCII in the path and query go percent-encoded, as with the client on
// the other systems; everything else goes as written (WinHTTP's own escaping is turned off).
std::string encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u == ' ' || u >= 0x80) {
      encoded += '%';
      encoded += kHex[u >> 4];
      encoded += kHex[u & 0xf];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  bool secure = false;
  std::wstring path;  // path and query, as they go in the request line
};

// Splits an http or https URL; nothing when it is not one, with why in `problem`.
std::optional<Target> parse_url(const std::string& url, std::string& problem) {
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {  // would end up inside the request line
      problem = "URL rejected: Malformed input to a URL function";
      return std::nullopt;
    }
  }
  const std::string scheme = lowercase(url.substr(0, url.find("://")));
  if (scheme.size() == url.size() || scheme.empty() ||
      scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") != std::string::npos) {
    problem = "URL using bad/illegal format or missing URL";
    return std::nullopt;
  }
  if (scheme != "http" && scheme != "https") {
    problem = "Protocol \"" + scheme + "\" not supported";
    return std::nullopt;
  }

  const std::wstring wide = to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts) ||
      parts.dwHostNameLength == 0) {
    problem = "URL using bad/illegal format or missing URL";
    return std::nullopt;
  }
  Target target;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  std::wstring path;
  if (parts.dwUrlPathLength) path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.dwExtraInfoLength) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  // The fragment names a place inside the page; it is never sent.
  if (const auto hash = path.find(L'#'); hash != std::wstring::npos) path.erase(hash);
  if (path.empty() || path[0] != L'/') path.insert(0, 1, L'/');
  target.path = to_wide(encode_path(to_utf8(path)));
  return target;
}

// What the certificate check found wrong, from the flags WinHTTP reports for a failed handshake.
std::string tls_problem(DWORD flags) {
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID)
    return "SSL certificate problem: the certificate has expired or is not yet valid";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
    return "SSL certificate problem: the certificate is not for this host name";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA)
    return "SSL certificate problem: the certificate is not signed by a trusted authority";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED)
    return "SSL certificate problem: the certificate was revoked";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED)
    return "SSL certificate problem: could not check whether the certificate was revoked";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE)
    return "SSL certificate problem: the certificate is not meant for a server";
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT)
    return "SSL certificate problem: the certificate is not valid";
  return "TLS connect error: the secure connection could not be set up";
}

// One request from opening to the last byte of the body: its handles, its deadline, and what
// WinHTTP reported on the way.
class Exchange {
 public:
  Exchange(std::chrono::milliseconds limit, bool per_piece)
      : started_(Clock::now()), limit_(limit), per_piece_(per_piece), deadline_(started_ + limit) {}
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    // A handle the watcher closed is closed already.
    if (closed_by_stop_) request_.release();
  }

  // "" when the request is ready to send, else why not. Nothing has been sent either way. A fresh
  // connection, not kept alive afterwards, is used when `new_connection` is set.
  std::string open(HINTERNET session, const HttpRequest& request, bool new_connection) {
    std::string problem;
    std::optional<Target> target = parse_url(request.url, problem);
    if (!target) return problem;
    host_ = to_utf8(target->host);
    port_ = target->port;

    connection_.reset(WinHttpConnect(session, target->host.c_str(), target->port, 0));
    if (!connection_) return failure(GetLastError());
    // Like the client on the other systems: "Accept: */*" unless the caller chose one.
    bool has_accept = false;
    for (const auto& header : request.headers) has_accept = has_accept || lowercase(header.first) == "accept";
    const wchar_t* any_type[] = {L"*/*", nullptr};
    const std::wstring method = to_wide(request.method);
    request_.reset(WinHttpOpenRequest(connection_.get(), method.c_str(), target->path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER,
                                      has_accept ? WINHTTP_DEFAULT_ACCEPT_TYPES : any_type,
                                      (target->secure ? WINHTTP_FLAG_SECURE : 0) |
                                          WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
    if (!request_) return failure(GetLastError());

    // No cookie jar shared between requests, and redirects only when asked for (never from https
    // to http, at most kMaxRedirects).
    // A request its caller may stop gets a connection of its own: closing the request mid-answer
    // must close the connection (which tells the server to stop), not hand it back for reuse.
    const bool own_connection = new_connection || static_cast<bool>(request.should_stop);
    DWORD disabled = WINHTTP_DISABLE_COOKIES | (own_connection ? WINHTTP_DISABLE_KEEP_ALIVE : 0);
    if (request.follow_redirects) {
      // Any mix of http and https, except from https down to http.
      set_option(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY,
                 WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP);
      set_option(request_.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, kMaxRedirects);
    } else {
      disabled |= WINHTTP_DISABLE_REDIRECTS;
    }
    if (!set_option(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, disabled)) return failure(GetLastError());
    // A server that asks for a client certificate gets none rather than failing the handshake.
    if (target->secure)
      WinHttpSetOption(request_.get(), WINHTTP_OPTION_CLIENT_CERT_CONTEXT, WINHTTP_NO_CLIENT_CERT_CONTEXT, 0);
    // Tells why a handshake failed and where a redirect leads; called on this thread, during the send.
    WinHttpSetStatusCallback(request_.get(), &Exchange::on_status,
                             WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_REDIRECT, 0);

    for (const auto& [name, value] : request.headers) {
      const std::wstring line = to_wide(name + ": " + value);
      if (!WinHttpAddRequestHeaders(request_.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD))
        return "the system refused header `" + name + "`";
    }
    return "";
  }

  // Sends the request and waits for the head of the answer; "" when it arrived.
  std::string send(const std::string& body) {
    if (body.size() > MAXDWORD) return "the request body is too large to send";
    void* data = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
    const auto size = static_cast<DWORD>(body.size());
    for (int attempt = 0;; ++attempt) {
      limit_next_steps();
      if (!WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, size, size,
                              reinterpret_cast<DWORD_PTR>(this)))
        return failure(send_error_ = GetLastError());
      limit_next_steps();
      if (WinHttpReceiveResponse(request_.get(), nullptr)) break;
      const DWORD error = GetLastError();
      if (error != ERROR_WINHTTP_RESEND_REQUEST || attempt == kMaxResends)
        return failure(send_error_ = error);
    }
    if (!redirect_scheme_.empty()) return "Protocol \"" + redirect_scheme_ + "\" not supported";
    status_ = answer_status();
    if (status_ == 0) return failure(ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    return "";
  }

  long status() const { return status_; }

  // The request failed before any answer as one sent over a connection the server had closed does.
  bool connection_lost_before_answer() const {
    return !stopped() && (send_error_ == ERROR_WINHTTP_CONNECTION_ERROR ||
                          send_error_ == ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
  }

  // Closes the request from another thread: a WinHTTP call blocked on it returns at once.
  void stop() {
    std::lock_guard lock(stop_mutex_);
    if (closed_by_stop_ || !request_) return;
    closed_by_stop_ = true;
    WinHttpCloseHandle(request_.get());
  }
  bool stopped() const { return closed_by_stop_; }

  // The reason phrase as the server sent it ("" over HTTP/2).
  std::string reason() const {
    return to_utf8(query_text(request_.get(), WINHTTP_QUERY_STATUS_TEXT).value_or(std::wstring()));
  }

  // Reads the whole body into `body`, or hands it to `on_body` piece by piece; "" when it arrived
  // whole, within the size and time limits.
  std::string read_body(std::string& body, std::size_t max_bytes, bool expect_body,
                        const std::function<void(std::string_view)>& on_body) {
    std::optional<unsigned long long> stated;
    if (auto length = query_text(request_.get(), WINHTTP_QUERY_CONTENT_LENGTH); length && !length->empty()) {
      try {
        stated = std::stoull(*length);
      } catch (const std::exception&) {
        // An unreadable length is WinHTTP's concern; the read below still ends.
      }
    }
    if (expect_body && stated && *stated > max_bytes) return response_too_large_text(max_bytes);

    std::string piece;
    std::string& into = on_body ? piece : body;
    for (;;) {
      if (per_piece_) deadline_ = Clock::now() + limit_;
      if (Clock::now() >= deadline_) return timed_out();
      if (stopped()) return kStoppedByCaller;
      limit_next_steps();
      // Waits for the next piece only as long as the time left allows; a read of more than has
      // arrived could wait for the rest beyond the deadline.
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request_.get(), &available)) return failure(GetLastError());
      if (available == 0) break;
      // One byte past the limit is enough to know the body is too large.
      const std::size_t room = max_bytes - bytes_received_;
      std::size_t want = available < kReadChunk ? available : kReadChunk;
      if (want > room) want = room + 1;
      if (on_body) piece.clear();
      const std::size_t had = into.size();
      into.resize(had + want);
      DWORD got = 0;
      const bool read = WinHttpReadData(request_.get(), into.data() + had, static_cast<DWORD>(want), &got);
      into.resize(had + (read ? got : 0));
      bytes_received_ += read ? got : 0;
      if (!read) return failure(GetLastError());
      if (got == 0) break;  // the connection closed early; the length check below tells
      if (bytes_received_ > max_bytes) return response_too_large_text(max_bytes);
      if (on_body) on_body(piece);
    }
    if (expect_body && stated && bytes_received_ < *stated)
      return "transfer closed with " + std::to_string(*stated - bytes_received_) + " bytes remaining to read";
    return "";
  }

 private:
  static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    auto* exchange = reinterpret_cast<Exchange*>(context);
    if (!exchange || !info) return;
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && length >= sizeof(DWORD)) {
      exchange->tls_flags_ = *static_cast<DWORD*>(info);
    } else if (status == WINHTTP_CALLBACK_STATUS_REDIRECT) {
      // Only http and https are spoken, after a redirect too; the answer from elsewhere is dropped.
      const std::string target = to_utf8(static_cast<const wchar_t*>(info));
      const auto colon = target.find(':');
      const bool relative = colon == std::string::npos || target.find_first_of("/?#") < colon;
      const std::string scheme = lowercase(target.substr(0, colon));
      if (!relative && scheme != "http" && scheme != "https" && exchange->redirect_scheme_.empty())
        exchange->redirect_scheme_ = scheme;
    }
  }

  // The answer's status code, 0 when there is none.
  long answer_status() const {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return 0;
    return static_cast<long>(status);
  }

  // Gives each following step no more than what is left of the exchange's time.
  void limit_next_steps() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    const int ms = left < 1 ? 1 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    WinHttpSetTimeouts(request_.get(), ms, ms, ms, ms);
    set_option(request_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(ms));
  }

  std::string timed_out() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
    return "Operation timed out after " + std::to_string(elapsed) + " milliseconds with " +
           std::to_string(bytes_received_) + " bytes received";
  }

  // Plain English for what WinHTTP reported; the system's own texts follow the user's language.
  std::string failure(DWORD error) const {
    if (stopped()) return kStoppedByCaller;
    switch (error) {
      case ERROR_WINHTTP_TIMEOUT:
      case ERROR_TIMEOUT:
      case WSAETIMEDOUT:  // what some WinHTTP versions pass on from the socket
        return timed_out();
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "Could not resolve host: " + host_;
      case ERROR_WINHTTP_CANNOT_CONNECT:
        return "Failed to connect to " + host_ + " port " + std::to_string(port_) +
               ": Connection refused or host unreachable";
      case ERROR_WINHTTP_CONNECTION_ERROR:
        return "Connection closed or reset by the server";
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "The server's answer is not valid HTTP";
      case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED:
      case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      case ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW:
        return "The server's answer has too many or too large headers";
      case ERROR_WINHTTP_REDIRECT_FAILED:
        return "Redirect failed: more than " + std::to_string(kMaxRedirects) +
               " redirects, or one to a scheme other than http or https";
      case ERROR_WINHTTP_HEADER_NOT_FOUND:  // what a redirect to follow without a Location ends with
        return "Redirect without a Location header";
      case ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW:
        return "A redirect's body was too large to skip";
      case ERROR_WINHTTP_SECURE_FAILURE:
        return tls_problem(tls_flags_);
      case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        return tls_problem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID);
      case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        return tls_problem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID);
      case ERROR_WINHTTP_SECURE_INVALID_CA:
        return tls_problem(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
      case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        return tls_problem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED);
      case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        return tls_problem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED);
      case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return tls_problem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE);
      case ERROR_WINHTTP_SECURE_INVALID_CERT:
        return tls_problem(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT);
      case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        return tls_problem(0);
      case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return "The server asks for a client certificate";
      case ERROR_WINHTTP_LOGIN_FAILURE:
        return "The proxy or server refused the login";
      case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR:
      case ERROR_WINHTTP_AUTODETECTION_FAILED:
      case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT:
      case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT:
      case ERROR_WINHTTP_SCRIPT_EXECUTION_ERROR:
      case ERROR_WINHTTP_UNHANDLED_SCRIPT_TYPE:
        return "Could not apply the system's proxy settings";
      case ERROR_WINHTTP_INVALID_URL:
      case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return "URL using bad/illegal format or missing URL";
      case ERROR_WINHTTP_OPERATION_CANCELLED:
        return "The request was cancelled";
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        return "Out of memory";
      default:
        if (error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST)
          return "WinHTTP error " + std::to_string(error);
        return windows_error_text(error);
    }
  }

  const Clock::time_point started_;
  const std::chrono::milliseconds limit_;
  const bool per_piece_;  // the deadline moves on with each piece of the body
  Clock::time_point deadline_;
  std::mutex stop_mutex_;
  std::atomic<bool> closed_by_stop_{false};
  DWORD send_error_ = 0;
  std::string host_;
  INTERNET_PORT port_ = 0;
  Handle connection_;
  Handle request_;
  DWORD tls_flags_ = 0;
  std::string redirect_scheme_;  // set when a redirect led to another scheme than http or https
  long status_ = 0;
  std::size_t bytes_received_ = 0;
};

// Asks the caller of a watched request every few milliseconds whether to stop, and stops the
// exchange when it says so; ends with the exchange.
class Watcher {
 public:
  Watcher(Exchange& exchange, const std::function<bool()>& should_stop)
      : thread_([this, &exchange, &should_stop] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            if (should_stop()) {
              exchange.stop();
              return;
            }
            wake_.wait_for(lock, kWatchInterval);
          }
        }) {}
  ~Watcher() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the members it uses exist
};

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(HttpClientOptions options) : options_(options) {
    // The automatic setting (Windows 8.1 and later) follows the system's proxy configuration,
    // automatic detection and scripts included; older systems know only the proxy set for WinHTTP.
    session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_)
      session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) {
      session_error_ = GetLastError();
      return;
    }
    // HTTP/2 where the system has it (Windows 10 1607 and later), HTTP/1.1 elsewhere.
    set_option(session_.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, WINHTTP_PROTOCOL_FLAG_HTTP2);
  }

  HttpResponse send(const HttpRequest& request) override {
    HttpResponse response;
    for (const auto& [name, value] : request.headers) {
      if (std::string problem = header_problem(name, value); !problem.empty()) {
        response.error = "builder error: " + problem;
        return response;
      }
    }
    if (!session_) {
      response.error =
          "error sending request: WinHTTP could not start: " + windows_error_text(session_error_);
      return response;
    }

    const auto limit = request.timeout.count() > 0 ? request.timeout : options_.default_timeout;
    // A GET carries no body, as with the client on the other systems.
    static const std::string kNoBody;
    const std::string& body = request.method == "GET" ? kNoBody : request.body;
    std::unique_ptr<Exchange> exchange;
    std::unique_ptr<Watcher> watcher;
    for (int attempt = 0;; ++attempt) {
      watcher.reset();
      exchange = std::make_unique<Exchange>(limit, static_cast<bool>(request.on_body));
      if (std::string problem = exchange->open(session_.get(), request, attempt > 0); !problem.empty()) {
        response.error = "error sending request: " + problem;
        return response;
      }
      if (request.should_stop) watcher = std::make_unique<Watcher>(*exchange, request.should_stop);
      std::string problem = exchange->send(body);
      if (problem.empty()) break;
      if (attempt == 0 && exchange->connection_lost_before_answer()) continue;
      response.error = "error sending request: " + problem;
      return response;
    }
    Exchange& exchange_ref = *exchange;
    response.status = exchange_ref.status();
    const char* standard = standard_reason_phrase(response.status);
    response.status_text = *standard ? standard : exchange_ref.reason();
    const bool expect_body = request.method != "HEAD" && response.status != 204 && response.status != 304;
    if (std::string problem =
            exchange_ref.read_body(response.body, response_limit(request, options_.max_response_bytes),
                                   expect_body, request.on_body);
        !problem.empty()) {
      response.error = "error reading response body: " + problem;
      response.body.clear();
    }
    return response;
  }

 private:
  const HttpClientOptions options_;
  Handle session_;
  DWORD session_error_ = 0;
};

}  // namespace

std::shared_ptr<HttpClient> make_winhttp_client(HttpClientOptions options) {
  return std::make_shared<WinHttpClient>(options);
}

}  // namespace wordloom::win32
