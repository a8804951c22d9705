// A fake Binance REST service on loopback (plain http on 127.0.0.1, a free port). It serves
// routes by method and path, records every request, can answer from a script, and stops when
// destroyed or after its life time, whichever comes first. One connection at a time. Answers
// can honour a Range request (FakeResponse::file) and drop the connection mid-body.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvid::test {

struct FakeRequest {
  std::string method;
  std::string path;   // without query
  std::string query;  // after "?", raw
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> header(const std::string& name) const;
  // Value of a query parameter (raw, not decoded).
  std::optional<std::string> param(const std::string& key) const;
};

struct FakeResponse {
  int status = 200;
  std::string body = {};
  std::vector<std::pair<std::string, std::string>> headers = {};
  // A drop: the head announces the whole body, then only this many body bytes are sent and
  // the connection is closed.
  std::optional<size_t> drop_after = std::nullopt;
  // Slow answers: a wait before the head, and the body sent in pieces with a pause after each.
  std::chrono::milliseconds delay{0};
  size_t piece = 0;  // 0: the body at once
  std::chrono::milliseconds pause{0};
  // An announced Content-Length other than the body's (a lying server).
  std::optional<uint64_t> content_length = std::nullopt;
  // After the body, zero bytes without end (no Content-Length, until the client leaves).
  bool endless = false;
  static FakeResponse json(std::string body, int status = 200) {
    FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  // The content as a file server answers a GET: 206 with Content-Range for "bytes=N-" inside
  // it, 416 (with "bytes */size") past its end, else 200 with all of it.
  static FakeResponse file(const FakeRequest& request, const std::string& content);
};

// A server certificate for 127.0.0.1 and localhost under a CA made for it; the CA is written
// to `ca_path` (PEM) for KORVID_TEST_CA_FILE. Returns an SSL_CTX* (as void*), null on failure.
void* make_test_tls_context(const std::string& ca_path);

class FakeHttpServer {
 public:
  using Handler = std::function<FakeResponse(const FakeRequest&)>;
  explicit FakeHttpServer(std::chrono::seconds life = std::chrono::seconds(60));
  // HTTPS: base() is "https://127.0.0.1:<port>", the CA lands in `ca_path`.
  FakeHttpServer(std::chrono::seconds life, const std::string& ca_path);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base() const;
  uint16_t port() const { return port_; }

  // A fixed answer for method + path.
  void route(const std::string& method, const std::string& path, FakeResponse response);
  // Answers queued for method + path, used once each before the fixed route.
  void script(const std::string& method, const std::string& path, FakeResponse response);
  // Called for requests no route or script answers (default: 404).
  void fallback(Handler h);

  std::vector<FakeRequest> requests() const;
  size_t count(const std::string& method, const std::string& path) const;

 private:
  void start();
  void run();
  void serve(int fd, void* ssl);
  bool io_recv(int fd, void* ssl, char* buf, size_t cap, size_t& got);
  bool io_send(int fd, void* ssl, const char* data, size_t n);
  FakeResponse answer(const FakeRequest& req);

  void* tls_ = nullptr;  // SSL_CTX, when serving https
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, FakeResponse> routes_;               // guarded by mutex_
  std::map<std::pair<std::string, std::string>, std::deque<FakeResponse>> scripts_;  // guarded by mutex_
  Handler fallback_;                                                                 // guarded by mutex_
  std::vector<FakeRequest> log_;                                                     // guarded by mutex_
  std::thread thread_;
};

// Small exchange documents in the exchange's own formats.
namespace fake_binance {
// A futures exchangeInfo with BTCUSDT (tick 0.10, qty precision 3) and ETHUSDT (0.01, 3).
std::string futures_exchange_info();
}  // namespace fake_binance

}  // namespace korvid::test
