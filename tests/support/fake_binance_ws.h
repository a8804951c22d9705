// A fake Binance WebSocket endpoint on loopback (plain ws on 127.0.0.1, a free port) for the
// combined market stream and the user-data stream. It records the target of every connection
// and the texts clients send, pushes scripted texts and pings, can drop a connection without
// a closing handshake, and stops when destroyed or after its life time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace korvid::test {

class FakeWsServer {
 public:
  explicit FakeWsServer(std::chrono::seconds life = std::chrono::seconds(60));
  ~FakeWsServer();
  FakeWsServer(const FakeWsServer&) = delete;
  FakeWsServer& operator=(const FakeWsServer&) = delete;

  std::string base() const;  // "ws://127.0.0.1:<port>"
  size_t connections() const;
  size_t open_connections() const;
  std::vector<std::string> targets() const;   // request target per connection, in order
  std::vector<std::string> received() const;  // texts from clients, in order
  std::vector<std::string> pongs() const;     // payloads of pongs received

  // To the newest open connection.
  void send_text(std::string text);
  void ping(std::string payload);
  void drop();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvid::test
