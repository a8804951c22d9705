// A bridge simulator: a TCP client of our QUIK bridge server speaking its line protocol
// over loopback. It greets (H, I, M, A, V, X, E and Z rows with their end marker), pings
// every second, streams Q, T and Y lines every 100 ms for subscribed symbols, answers F with
// candles and a history burst, W, B and G, and trades N and C lines against its own prices.
// Tests script misbehaviour through the options and send raw bytes; it stops by itself
// after `run_for`. All its waits use the given clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvid/runtime/asio.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"

namespace korvid::testing {

enum class SimOrderReply { Normal, Reject, Late, Twice, Never };

struct QuikBridgeSimOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  std::string client_id = "sim-1";
  std::string protocol = "1.0";
  std::optional<std::string> bridge_version = "v20.4";
  bool greet = true;  // hello first, then the greeting records
  bool ping = true;   // a P line every second
  bool read = true;   // read what the server sends
  SimOrderReply order_reply = SimOrderReply::Normal;
  std::chrono::milliseconds late_by{3000};
  std::chrono::seconds run_for{60};  // stops by itself after this much clock time
  int recv_buffer = 0;               // SO_RCVBUF when above 0 (a bridge that stops reading)
  bool trace = false;                // "> " sent, "< " received, on standard output
  rt::AsyncClock* clock = nullptr;   // default: the real clock
};

class QuikBridgeSim {
 public:
  explicit QuikBridgeSim(QuikBridgeSimOptions o);
  ~QuikBridgeSim();

  // Connects and runs until stop(), the end of `run_for` or the server closing.
  rt::awaitable<void> run();

  // From the runtime thread while it runs.
  void send_raw(std::string bytes);  // bytes as they stand (no line end added)
  void send_line(const std::string& line) { send_raw(line + "\n"); }
  void set_ping(bool on);
  void set_read(bool on);
  void set_order_reply(SimOrderReply r);
  void stop();                                  // closes the connection
  void stop_after_half_line(std::string head);  // sends head without newline, then closes

  // Any thread.
  std::vector<std::string> received() const;
  bool has_received(const std::string& line) const;
  size_t count_received_prefix(const std::string& prefix) const;
  bool connected() const;
  bool finished() const;

  // The greeting the simulator sends (for tests that send parts of it by hand).
  std::vector<std::string> greeting_lines() const;

 private:
  struct State;
  std::shared_ptr<State> s_;
};

// A random-walk price book of one instrument, shared by the streams and the fills.
struct SimInstrument {
  std::string symbol, class_code;
  double price = 0, tick = 0.01;
  int decimals = 2;
};

}  // namespace korvid::testing
