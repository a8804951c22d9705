#include "support/fake_binance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <stdexcept>

namespace korvid::test {

namespace {

EVP_PKEY* make_key() { return EVP_EC_gen("P-256"); }

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
  if (ext != nullptr) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca) {
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 86400);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer != nullptr ? issuer : c;
  if (ca) {
    add_ext(c, iss, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(c, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(c, iss, NID_subject_key_identifier, "hash");
  } else {
    add_ext(c, iss, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(c, iss, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    add_ext(c, iss, NID_ext_key_usage, "serverAuth");
    add_ext(c, iss, NID_authority_key_identifier, "keyid");
  }
  X509_sign(c, issuer_key != nullptr ? issuer_key : key, EVP_sha256());
  return c;
}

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

void* make_test_tls_context(const std::string& ca_path) {
  EVP_PKEY* ca_key = make_key();
  EVP_PKEY* srv_key = make_key();
  X509* ca = make_cert(ca_key, "Korvid test CA", nullptr, nullptr, 1, true);
  X509* srv = make_cert(srv_key, "localhost", ca, ca_key, 2, false);
  bool written = false;
  if (FILE* f = std::fopen(ca_path.c_str(), "w")) {
    written = PEM_write_X509(f, ca) == 1;
    std::fclose(f);
  }
  SSL_CTX* ctx = written ? SSL_CTX_new(TLS_server_method()) : nullptr;
  if (ctx != nullptr) {
    SSL_CTX_use_certificate(ctx, srv);
    SSL_CTX_use_PrivateKey(ctx, srv_key);
  }
  X509_free(ca);
  X509_free(srv);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(srv_key);
  return ctx;
}

FakeHttpServer::FakeHttpServer(std::chrono::seconds life) : deadline_(std::chrono::steady_clock::now() + life) {
  start();
}

FakeHttpServer::FakeHttpServer(std::chrono::seconds life, const std::string& ca_path)
    : deadline_(std::chrono::steady_clock::now() + life) {
  tls_ = make_test_tls_context(ca_path);
  if (tls_ == nullptr) throw std::runtime_error("test TLS context");
  // OpenSSL writes with write(2): a client that went away must not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  start();
}

void FakeHttpServer::start() {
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
  SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string FakeHttpServer::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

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
    SSL* ssl = nullptr;
    if (tls_) {
      timeval tv{2, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ::close(fd);
        continue;
      }
    }
    serve(fd, ssl);
    if (ssl) {
      SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    ::close(fd);
  }
}

bool FakeHttpServer::io_recv(int fd, void* ssl, char* buf, size_t cap, size_t& got) {
  got = 0;
  if (ssl) {
    if (SSL_pending(static_cast<SSL*>(ssl)) == 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) return true;
    }
    int n = SSL_read(static_cast<SSL*>(ssl), buf, static_cast<int>(cap));
    if (n <= 0) return false;
    got = static_cast<size_t>(n);
    return true;
  }
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 20) <= 0) return true;
  ssize_t n = ::recv(fd, buf, cap, 0);
  if (n <= 0) return false;
  got = static_cast<size_t>(n);
  return true;
}

bool FakeHttpServer::io_send(int fd, void* ssl, const char* data, size_t n) {
  size_t sent = 0;
  while (sent < n && !stop_) {
    if (ssl) {
      int k = SSL_write(static_cast<SSL*>(ssl), data + sent, static_cast<int>(std::min<size_t>(n - sent, 1 << 20)));
      if (k <= 0) return false;
      sent += static_cast<size_t>(k);
    } else {
      ssize_t k = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
      if (k <= 0) return false;
      sent += static_cast<size_t>(k);
    }
  }
  return sent == n;
}

void FakeHttpServer::serve(int fd, void* ssl) {
  std::string buf;
  char chunk[4096];
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (buf.find("\r\n\r\n") == std::string::npos) {
    if (stop_ || std::chrono::steady_clock::now() > until || buf.size() > (1 << 20)) return;
    size_t n = 0;
    if (!io_recv(fd, ssl, chunk, sizeof chunk, n)) return;
    buf.append(chunk, n);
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
  for (auto until_answer = std::chrono::steady_clock::now() + resp.delay; std::chrono::steady_clock::now() < until_answer;) {
    if (stop_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n";
  if (!resp.endless)
    out += "Content-Length: " + std::to_string(resp.content_length.value_or(resp.body.size())) + "\r\n";
  out += "Connection: close\r\n";
  bool has_type = false;
  for (const auto& h : resp.headers) {
    out += h.first + ": " + h.second + "\r\n";
    has_type = has_type || ieq(h.first, "content-type");
  }
  if (!has_type) out += "Content-Type: application/json\r\n";
  out += "\r\n";
  if (!io_send(fd, ssl, out.data(), out.size())) return;
  const std::string body =
      resp.drop_after ? resp.body.substr(0, std::min(*resp.drop_after, resp.body.size())) : resp.body;
  const size_t step = resp.piece > 0 ? resp.piece : std::max<size_t>(body.size(), 1);
  for (size_t at = 0; at < body.size(); at += step) {
    if (!io_send(fd, ssl, body.data() + at, std::min(step, body.size() - at))) return;
    if (resp.pause.count() > 0) std::this_thread::sleep_for(resp.pause);
  }
  if (resp.endless) {
    const std::string zeros(step == body.size() ? 65536 : step, '\0');
    while (!stop_ && std::chrono::steady_clock::now() < deadline_) {
      if (!io_send(fd, ssl, zeros.data(), zeros.size())) return;
      if (resp.pause.count() > 0) std::this_thread::sleep_for(resp.pause);
    }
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
