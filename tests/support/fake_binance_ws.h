// A fake Binance WebSocket endpoint on loopback (plain ws on 127.0.0.1, a free port) for the
// market streams and the user-data stream. It records the target of every connection and the
// texts and pings clients send, pushes scripted texts and pings, can drop a connection without
// a closing handshake or leave it mute (nothing read, so no pong), and stops when destroyed or
// after its life time.
//
// As the futures exchange does today, by default it serves only the split paths: book streams
// (depth, book tickers) under "/public", other market data under "/market", user data under
// "/private"; the retired root paths are refused at the handshake (404), and a stream of the
// wrong category, in the URL or a SUBSCRIBE, is refused too. Spot mode serves "/stream" and
// "/ws" at the root.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace korvid::test {

class FakeWsServer {
 public:
  enum class Paths { Futures, Spot };
  explicit FakeWsServer(std::chrono::seconds life = std::chrono::seconds(60), Paths paths = Paths::Futures);
  ~FakeWsServer();
  FakeWsServer(const FakeWsServer&) = delete;
  FakeWsServer& operator=(const FakeWsServer&) = delete;

  std::string base() const;  // "ws://127.0.0.1:<port>"
  size_t connections() const;
  size_t open_connections() const;
  std::vector<std::string> targets() const;            // request target per connection, in order
  std::vector<std::string> received() const;           // texts from clients, in order
  std::vector<std::string> pongs() const;              // payloads of pongs received
  size_t pings(const std::string& prefix = "") const;  // pings from clients on targets with the prefix
  size_t refused() const;                              // handshakes and SUBSCRIBEs refused for their path
  // Connections opened later whose target starts with `prefix` are accepted and then left mute.
  void mute(std::string prefix);

  // To the newest open connection whose target starts with `prefix` ("" for any).
  void send_text(std::string text, std::string prefix = "");
  void ping(std::string payload, std::string prefix = "");
  void drop(std::string prefix = "");
  // The newest open connection with the prefix goes silent, as a half-open link does: it stays
  // open, sends nothing more and answers no ping.
  void silence(std::string prefix = "");
  size_t open_connections(const std::string& prefix) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvid::test
