// REST access shared by every Binance reader: the blocking HTTP agent, the throttled GET and
// the one process-wide rate-limit gate; and BinanceError, the error of the signed calls.
//
// Error texts name a URL only in its redacted form (no query), so that no signed query or key
// can reach a log line through them.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/net/http.h"
#include "korvid/util/clock.h"
#include "korvid/util/result.h"

namespace korvid::adapters::binance {

using HttpAgent = net::HttpClient;

// Largest REST body read by binance_rest_get.
inline constexpr size_t kRestBodyLimit = size_t{64} << 20;
// Longest pause the gate accepts; a larger "retry-after" is cut to it.
inline constexpr uint64_t kMaxThrottleSeconds = 7 * 86400;

// Fails only when the client cannot be set up: "TLS: {}".
Result<HttpAgent> make_http_agent(uint64_t timeout_seconds);

// The request weight the exchange allows one address in a minute.
inline constexpr uint32_t kWeightPerMinute = 2400;
// What the order desk lets itself spend in a minute: the trader's own requests, and below that
// the lookups, so that market data and the trader's orders always find room.
inline constexpr uint32_t kOrderWeightBudget = 1800;
inline constexpr uint32_t kLookupWeightBudget = 1000;

// One deadline on the monotonic clock shared by all REST readers (absent means open), and the
// weight spent in the last minute by the requests that counted theirs.
class RateLimitGate {
 public:
  explicit RateLimitGate(const Clock& clock) : clock_(clock) {}
  // Closes the gate until now + max(seconds, 1); a later stored deadline stays. True when the
  // gate was open before.
  bool extend(uint64_t seconds);
  // Whole seconds left (at least 1) while closed; absent (and cleared) once passed.
  std::optional<uint64_t> remaining();
  // A request of `weight` went out now.
  void spend(uint32_t weight);
  // How long until a request of `weight` may go: the gate open and the last minute's weight,
  // with it, within `budget`. Zero when it may go now.
  Nanos wait_for(uint32_t weight, uint32_t budget);

 private:
  void forget_old(Instant now);  // mutex_ held
  const Clock& clock_;
  std::mutex mutex_;
  std::optional<Instant> deadline_;                 // guarded by mutex_
  std::deque<std::pair<Instant, uint32_t>> spent_;  // oldest first; guarded by mutex_
  uint32_t spent_sum_ = 0;                          // guarded by mutex_
};

// The process's gate (system clock), created on first use.
RateLimitGate& rate_limit_gate();
std::optional<uint64_t> binance_throttle_remaining();

// GET through the gate. The error message is one line beginning with the redacted URL or with
// "binance-throttle:".
Result<std::string> binance_rest_get(const HttpAgent& agent, const std::string& url);
Result<std::string> binance_rest_get(const HttpAgent& agent, const std::string& url, RateLimitGate& gate);

// "retry-after" as plain seconds ("+7" is 7, "0" is 1); absent for anything else.
std::optional<uint64_t> parse_retry_after(std::string_view value);
// The pause a 418 or 429 asks for: its "retry-after", else 120 s (418) or 10 s; cut to the longest.
uint64_t throttle_seconds(long status, const std::optional<std::string>& retry_after);

struct BinanceError {
  enum class Kind : uint8_t { Network = 0, Exchange = 1, Response = 2, Other = 3, NoKeys = 4, Throttled = 5 };
  Kind kind = Kind::Other;
  int64_t code = 0;  // Exchange: its code; Throttled: the seconds of the pause
  std::string text;  // message; empty for NoKeys

  static BinanceError network(std::string t) { return {Kind::Network, 0, std::move(t)}; }
  static BinanceError exchange(int64_t c, std::string m) { return {Kind::Exchange, c, std::move(m)}; }
  static BinanceError response(std::string t) { return {Kind::Response, 0, std::move(t)}; }
  static BinanceError other(std::string t) { return {Kind::Other, 0, std::move(t)}; }
  static BinanceError no_keys() { return {Kind::NoKeys, 0, {}}; }
  // Not sent, or refused by the exchange for the address's request rate (418, 429).
  static BinanceError throttled(uint64_t seconds) { return {Kind::Throttled, static_cast<int64_t>(seconds), {}}; }
  friend bool operator==(const BinanceError&, const BinanceError&) = default;
};

// "сеть: {}", "биржа {}: {}", "ответ: {}", the text, "ключи не заданы", "биржа просит паузу {} с".
std::string binance_error_fmt(const BinanceError& e);

}  // namespace korvid::adapters::binance
