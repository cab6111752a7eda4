#pragma once
// Network peers for tests, all on 127.0.0.1 with an ephemeral port:
//   FakeServer   an HTTP server that records every request it routes and answers with scripted handlers
//                (a stand-in for the AI providers and the update endpoint);
//   SilentServer accepts connections (through the kernel's backlog) and never answers;
//   TricklingServer answers with a head and then a few bytes now and then, never finishing;
//   closed_port  a port on which nothing listens (connections are refused).

#include <httplib.h>  // also brings the system's socket headers (and starts Winsock on Windows)

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wordloom::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;
  int remote_port = 0;  // the same port for requests sent over one kept-alive connection

  std::string header(const std::string& name) const {
    auto it = headers.find(name);  // httplib compares header names case-insensitively
    return it == headers.end() ? std::string() : it->second;
  }
  bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
};

class FakeServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

#ifdef _WIN32
  // Wine's WinHTTP keeps a client's connections open after the client is gone, and the server
  // waits out its keep-alive time on each before it can stop: close idle ones at once.
  static constexpr int kIdleSeconds = 0;
#else
  static constexpr int kIdleSeconds = 5;
#endif

  // `idle_seconds`: how long a kept-alive connection may wait for its next request.
  explicit FakeServer(int idle_seconds = kIdleSeconds) {
    server_.set_keep_alive_max_count(1000000);  // never close a kept-alive connection
    server_.set_keep_alive_timeout(idle_seconds);
    // Without it, a response written in two pieces waits for the client's delayed acknowledgement
    // (about 40 ms) on a kept-alive connection.
    server_.set_tcp_nodelay(true);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeServer() {
    server_.stop();
    thread_.join();
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::string base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }
  int port() const {
    return port_;
  }

  void on_post(const std::string& path, Handler handler) {
    server_.Post(path, recording(std::move(handler)));
  }
  void on_get(const std::string& path, Handler handler) {
    server_.Get(path, recording(std::move(handler)));
  }

  // Answers POST `path` with `status` and `body` of `content_type`.
  void answer_post(const std::string& path, int status, std::string body,
                   std::string content_type = "application/json") {
    on_post(path, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, content_type.c_str());
    });
  }
  void answer_get(const std::string& path, int status, std::string body,
                  std::string content_type = "application/json") {
    on_get(path, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, content_type.c_str());
    });
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  Handler recording(Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back({req.method, req.path, req.headers, req.body, req.remote_port});
      }
      handler(req, res);
    };
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

namespace detail {
using ::socket_t;  // cpp-httplib's name for the system's socket handle
#ifdef _WIN32
using socket_length = int;
#else
using socket_length = socklen_t;
#endif

inline socket_t bound_socket(int* port) {
  const socket_t fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd == INVALID_SOCKET) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind");
  socket_length length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}
}  // namespace detail

class SilentServer {
 public:
  SilentServer() {
    fd_ = detail::bound_socket(&port_);
    ::listen(fd_, 16);
  }
  ~SilentServer() { httplib::detail::close_socket(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  detail::socket_t fd_ = INVALID_SOCKET;
  int port_ = 0;
};

class TricklingServer {
 public:
  // Each connection gets `head`, then `drip` every `gap` until the client goes.
  TricklingServer(std::string head, std::string drip, std::chrono::milliseconds gap)
      : head_(std::move(head)), drip_(std::move(drip)), gap_(gap) {
    fd_ = detail::bound_socket(&port_);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~TricklingServer() {
    stopping_ = true;
    // Wakes the thread's wait for a connection.
    const detail::socket_t wake = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
    thread_.join();
    httplib::detail::close_socket(wake);
    httplib::detail::close_socket(fd_);
  }
  TricklingServer(const TricklingServer&) = delete;
  TricklingServer& operator=(const TricklingServer&) = delete;
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Whether a client came and went (waiting a little for its going).
  bool client_gone() const {
    for (int i = 0; i < 200 && !client_gone_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return client_gone_;
  }

 private:
  void serve() {
    for (;;) {
      const detail::socket_t client = ::accept(fd_, nullptr, nullptr);
      if (stopping_) {
        if (client != INVALID_SOCKET) httplib::detail::close_socket(client);
        return;
      }
      if (client == INVALID_SOCKET) continue;
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);  // whatever was asked, the answer is the same
      bool open = send_all(client, head_);
      while (open && !stopping_) {
        std::this_thread::sleep_for(gap_);
        open = send_all(client, drip_);
      }
      if (!open) client_gone_ = true;
      httplib::detail::close_socket(client);
    }
  }
  static bool send_all(detail::socket_t client, const std::string& bytes) {
#ifdef MSG_NOSIGNAL
    constexpr int kFlags = MSG_NOSIGNAL;
#else
    constexpr int kFlags = 0;
#endif
    return ::send(client, bytes.data(), static_cast<int>(bytes.size()), kFlags) ==
           static_cast<int>(bytes.size());
  }

  std::string head_, drip_;
  std::chrono::milliseconds gap_;
  detail::socket_t fd_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> client_gone_{false};
  std::thread thread_;
};

// A loopback port nobody listens on.
inline std::string closed_port_url() {
  int port = 0;
  httplib::detail::close_socket(detail::bound_socket(&port));
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace wordloom::testing
