/*
 * Answers HTTPS requests on a loopback port with one fixed JSON body, one connection at a time.
 * The constructor builds the TLS context, binds, listens and then starts the thread that runs the
 * accept loop; if the context, the bind or the listen fails, ok_ stays false and no thread exists.
 * The destructor raises stop_ and joins before it releases anything, because the loop uses fd_ and
 * ctx_ until it returns.
 */
#include "support/tls_test_server.h"

#include "support/fake_binance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace korvid::test {


TlsTestServer::TlsTestServer(std::string ca_path, std::string body)
    : ca_path_(std::move(ca_path)), body_(std::move(body)) {
  ctx_ = make_test_tls_context(ca_path_);
  if (ctx_ == nullptr) return;

  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still zero here, so the kernel picks a free port; getsockname below reads which
  // one.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) return;
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  ok_ = true;
  thread_ = std::thread([this] { run(); });
}

TlsTestServer::~TlsTestServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TlsTestServer::run() {
  // The loop also ends by itself after 60 seconds. The 20 ms poll lets it notice stop_ soon while
  // no client connects.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    timeval tv{2, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, c);
    if (SSL_accept(ssl) == 1) {
      std::string req;
      char buf[2048];
      // Reading stops at the blank line after the headers, at about 64 KiB, or when a read fails
      // or waits over 2 seconds; the answer is sent in each case.
      while (req.find("\r\n\r\n") == std::string::npos && req.size() < 65536) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      std::string resp = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                         "\r\nConnection: close\r\nContent-Type: application/json\r\n\r\n" + body_;
      SSL_write(ssl, resp.data(), static_cast<int>(resp.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(c);
  }
}

}  // namespace korvid::test
