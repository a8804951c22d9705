// A one-route HTTPS server on loopback with a certificate authority and server certificate
// made at start (EC P-256, SAN localhost and 127.0.0.1). The CA is written to a file whose
// path tests hand to the client through KORVID_TEST_CA_FILE. Stops when destroyed.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace korvid::test {

class TlsTestServer {
 public:
  // `body` is the answer to every request (status 200).
  TlsTestServer(std::string ca_path, std::string body);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  uint16_t port() const { return port_; }
  const std::string& ca_path() const { return ca_path_; }
  bool ok() const { return ok_; }

 private:
  void run();
  std::string ca_path_, body_;
  void* ctx_ = nullptr;  // SSL_CTX
  int fd_ = -1;
  uint16_t port_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace korvid::test
