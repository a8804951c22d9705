#include "support/fake_binance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace korvid::test {

namespace {
bool ieq(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 416: return "Range Not Satisfiable";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 418: return "I'm a teapot";
    case 429: return "Too Many Requests";
    default: return "Status";
  }
}
}  // namespace

std::optional<std::string> FakeRequest::header(const std::string& name) const {
  for (const auto& h : headers) {
    if (ieq(h.first, name)) return h.second;
  }
  return std::nullopt;
}

std::optional<std::string> FakeRequest::param(const std::string& key) const {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string part = query.substr(pos, amp - pos);
    size_t eq = part.find('=');
    if (part.substr(0, eq) == key) return eq == std::string::npos ? std::string() : part.substr(eq + 1);
    pos = amp + 1;
  }
  return std::nullopt;
}

FakeResponse FakeResponse::file(const FakeRequest& request, const std::string& content) {
  FakeResponse r;
  r.headers.emplace_back("Content-Type", "application/zip");
  auto range = request.header("Range");
  const std::string prefix = "bytes=";
  if (range && range->rfind(prefix, 0) == 0 && !range->empty() && range->back() == '-') {
    const std::string digits = range->substr(prefix.size(), range->size() - prefix.size() - 1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
      const size_t from = std::stoull(digits);
      if (from >= content.size()) {
        r.status = 416;
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(content.size()));
        return r;
      }
      r.status = 206;
      r.body = content.substr(from);
      r.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                  std::to_string(content.size() - 1) + "/" +
                                                  std::to_string(content.size()));
      return r;
    }
  }
  r.body = content;
  return r;
}

FakeHttpServer::FakeHttpServer(std::chrono::seconds life) : deadline_(std::chrono::steady_clock::now() + life) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
}

FakeHttpServer::~FakeHttpServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

std::string FakeHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeHttpServer::route(const std::string& method, const std::string& path, FakeResponse response) {
  std::lock_guard lock(mutex_);
  routes_[{method, path}] = std::move(response);
}

void FakeHttpServer::script(const std::string& method, const std::string& path, FakeResponse response) {
  std::lock_guard lock(mutex_);
  scripts_[{method, path}].push_back(std::move(response));
}

void FakeHttpServer::fallback(Handler h) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(h);
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

size_t FakeHttpServer::count(const std::string& method, const std::string& path) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& r : log_) n += (r.method == method && r.path == path) ? 1 : 0;
  return n;
}

FakeResponse FakeHttpServer::answer(const FakeRequest& req) {
  Handler fb;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(req);
    auto key = std::make_pair(req.method, req.path);
    if (auto it = scripts_.find(key); it != scripts_.end() && !it->second.empty()) {
      FakeResponse r = std::move(it->second.front());
      it->second.pop_front();
      return r;
    }
    if (auto it = routes_.find(key); it != routes_.end()) return it->second;
    fb = fallback_;
  }
  if (fb) return fb(req);
  return FakeResponse::json(R"({"code":-1,"msg":"no route"})", 404);
}

void FakeHttpServer::run() {
  while (!stop_ && std::chrono::steady_clock::now() < deadline_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    ::close(fd);
  }
}

void FakeHttpServer::serve(int fd) {
  std::string buf;
  char chunk[4096];
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (buf.find("\r\n\r\n") == std::string::npos) {
    if (stop_ || std::chrono::steady_clock::now() > until || buf.size() > (1 << 20)) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    buf.append(chunk, static_cast<size_t>(n));
  }
  FakeRequest req;
  std::string head = buf.substr(0, buf.find("\r\n\r\n"));
  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  req.method = first.substr(0, sp1);
  std::string target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t q = target.find('?');
  req.path = target.substr(0, q);
  if (q != std::string::npos) req.query = target.substr(q + 1);
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string::npos) e = head.size();
    std::string line = head.substr(pos, e - pos);
    size_t c = line.find(':');
    if (c != std::string::npos) {
      std::string v = line.substr(c + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      req.headers.emplace_back(line.substr(0, c), v);
    }
    pos = e + 2;
  }
  FakeResponse resp = answer(req);
  std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n";
  out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\nConnection: close\r\n";
  bool has_type = false;
  for (const auto& h : resp.headers) {
    out += h.first + ": " + h.second + "\r\n";
    has_type = has_type || ieq(h.first, "content-type");
  }
  if (!has_type) out += "Content-Type: application/json\r\n";
  out += "\r\n";
  out += resp.drop_after ? resp.body.substr(0, std::min(*resp.drop_after, resp.body.size())) : resp.body;
  size_t sent = 0;
  while (sent < out.size() && !stop_) {
    ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

namespace fake_binance {
std::string futures_exchange_info() {
  return R"({"timezone":"UTC","serverTime":1700000000000,"symbols":[
{"symbol":"BTCUSDT","status":"TRADING","contractType":"PERPETUAL","quoteAsset":"USDT","quantityPrecision":3,
 "filters":[{"filterType":"PRICE_FILTER","tickSize":"0.10"},{"filterType":"MIN_NOTIONAL","notional":"100"}]},
{"symbol":"ETHUSDT","status":"TRADING","contractType":"PERPETUAL","quoteAsset":"USDT","quantityPrecision":3,
 "filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01"},{"filterType":"MIN_NOTIONAL","notional":"20"}]}]})";
}
}  // namespace fake_binance

}  // namespace korvid::test
