/*
 * Sends REST GETs through a gate that closes when the exchange answers 418 or 429.
 * binance_rest_get asks the gate first, and a throttling reply extends it, so later calls on that
 * gate fail at once as Busy until the deadline passes. Apart from the deadline, the gate keeps a
 * one-minute log of spent weight; binance_rest_get neither reads nor adds to it, so callers use
 * wait_for and spend themselves.
 */
#include "korvid/adapters/binance/limit.h"

#include <fmt/format.h>

#include "korvid/util/utf8.h"

namespace korvid::adapters::binance {

Result<HttpAgent> make_http_agent(uint64_t timeout_seconds) {
  auto agent = net::HttpClient::create(timeout_seconds);
  if (!agent) return Error(ErrorKind::Other, "TLS: " + agent.error().message);
  return agent;
}

// A shorter pause never cuts a longer one: with 120 s left, extend(10) changes nothing and returns
// false. A deadline equal to now counts as open.
bool RateLimitGate::extend(uint64_t seconds) {
  uint64_t s = std::min(std::max<uint64_t>(seconds, 1), kMaxThrottleSeconds);
  const Instant now = clock_.now();
  Instant candidate = now + std::chrono::seconds(s);
  std::lock_guard lock(mutex_);
  const bool was_open = !deadline_ || *deadline_ <= now;
  if (!deadline_ || *deadline_ < candidate) deadline_ = candidate;
  return was_open;
}

// Drops spends that are a full minute old, keeping spent_sum_ equal to the total of what stays in
// the deque.
void RateLimitGate::forget_old(Instant now) {
  while (!spent_.empty() && spent_.front().first + std::chrono::minutes(1) <= now) {
    spent_sum_ -= spent_.front().second;
    spent_.pop_front();
  }
}

void RateLimitGate::spend(uint32_t weight) {
  const Instant now = clock_.now();
  std::lock_guard lock(mutex_);
  forget_old(now);
  spent_.emplace_back(now, weight);
  spent_sum_ += weight;
}

// Reserves nothing: the caller still has to call spend. With 600 spent 50 s ago, 300 spent 20 s
// ago and a budget of 1000, a weight of 200 waits 10 s, until the 600 expires. A weight above the
// whole budget waits for the log to empty and may then go.
Nanos RateLimitGate::wait_for(uint32_t weight, uint32_t budget) {
  const Instant now = clock_.now();
  std::lock_guard lock(mutex_);
  forget_old(now);
  if (deadline_ && now < *deadline_) return *deadline_ - now;
  // The oldest spends leave the minute first: wait until enough of them have.
  uint32_t left = spent_sum_;
  for (const auto& [at, w] : spent_) {
    if (left + weight <= budget) break;
    left -= w;
    if (left + weight <= budget || left == 0) return at + std::chrono::minutes(1) - now;
  }
  return Nanos{0};
}


std::optional<uint64_t> RateLimitGate::remaining() {
  Instant now = clock_.now();
  std::lock_guard lock(mutex_);
  if (!deadline_) return std::nullopt;
  if (now < *deadline_) {
    // The cast drops fractions: 2.9 s reads as 2, and 0.4 s would read as 0 without the minimum of
    // 1.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(*deadline_ - now).count();
    return std::max<uint64_t>(static_cast<uint64_t>(secs), 1);
  }
  deadline_.reset();
  return std::nullopt;
}

RateLimitGate& rate_limit_gate() {
  static auto* gate = new RateLimitGate(system_clock());  // never freed: used until exit
  return *gate;
}

std::optional<uint64_t> binance_throttle_remaining() { return rate_limit_gate().remaining(); }

std::optional<uint64_t> parse_retry_after(std::string_view v) {
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying whether n * 10 + d would pass UINT64_MAX, as unsigned arithmetic
    // would wrap silently.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n == 0 ? 1 : n;
}

uint64_t throttle_seconds(long status, const std::optional<std::string>& retry_after) {
  uint64_t secs = status == 418 ? 120 : 10;
  if (retry_after) {
    // An unreadable header, such as one in the HTTP date form, leaves the default in place.
    if (auto parsed = parse_retry_after(*retry_after)) secs = *parsed;
  }
  return std::min(secs, kMaxThrottleSeconds);
}

Result<std::string> binance_rest_get(const HttpAgent& agent, const std::string& url) {
  return binance_rest_get(agent, url, rate_limit_gate());
}

Result<std::string> binance_rest_get(const HttpAgent& agent, const std::string& url, RateLimitGate& gate) {
  const std::string shown = net::redact_url(url);
  if (auto left = gate.remaining()) {
    // Status 0 in the message marks a request that was held back here and never sent; a 429
    // without a header gives "binance-throttle:429:10:" and the URL.
    return Error(ErrorKind::Busy, fmt::format("binance-throttle:{}:{}:{}", 0, *left, shown));
  }
  net::HttpRequest req;
  req.url = url;
  req.max_body = kRestBodyLimit;
  auto resp = agent.send(req);
  if (!resp) return Error(ErrorKind::Network, fmt::format("{}: {}", shown, resp.error().message));
  long status = resp->status;
  if (status >= 400) {
    if (status == 418 || status == 429) {
      const uint64_t secs = throttle_seconds(status, resp->header("retry-after"));
      gate.extend(secs);
      return Error(ErrorKind::Busy, fmt::format("binance-throttle:{}:{}:{}", status, secs, shown));
    }
    return Error(ErrorKind::Network, fmt::format("{}: status code {}", shown, status));
  }
  if (!utf8::is_valid(resp->body)) {
    return Error(ErrorKind::Invalid, fmt::format("{}: stream did not contain valid UTF-8", shown));
  }
  return std::move(resp->body);
}

std::string binance_error_fmt(const BinanceError& e) {
  switch (e.kind) {
    case BinanceError::Kind::Network: return fmt::format("сеть: {}", e.text);
    case BinanceError::Kind::Exchange: return fmt::format("биржа {}: {}", e.code, e.text);
    case BinanceError::Kind::Response: return fmt::format("ответ: {}", e.text);
    case BinanceError::Kind::Other: return e.text;
    case BinanceError::Kind::NoKeys: return "ключи не заданы";
    case BinanceError::Kind::Throttled: return fmt::format("биржа просит паузу {} с", e.code);
  }
  // Reached only by a kind outside the enumerators.
  return e.text;
}

}  // namespace korvid::adapters::binance
