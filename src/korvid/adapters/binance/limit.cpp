#include "korvid/adapters/binance/limit.h"

#include <fmt/format.h>

#include "korvid/util/utf8.h"

namespace korvid::adapters::binance {

Result<HttpAgent> make_http_agent(uint64_t timeout_seconds) {
  auto agent = net::HttpClient::create(timeout_seconds);
  if (!agent) return Error(ErrorKind::Other, "TLS: " + agent.error().message);
  return agent;
}

void RateLimitGate::extend(uint64_t seconds) {
  uint64_t s = std::min(std::max<uint64_t>(seconds, 1), kMaxThrottleSeconds);
  Instant candidate = clock_.now() + std::chrono::seconds(s);
  std::lock_guard lock(mutex_);
  if (!deadline_ || *deadline_ < candidate) deadline_ = candidate;
}

std::optional<uint64_t> RateLimitGate::remaining() {
  Instant now = clock_.now();
  std::lock_guard lock(mutex_);
  if (!deadline_) return std::nullopt;
  if (now < *deadline_) {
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
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n == 0 ? 1 : n;
}

Result<std::string> binance_rest_get(const HttpAgent& agent, const std::string& url) {
  return binance_rest_get(agent, url, rate_limit_gate());
}

Result<std::string> binance_rest_get(const HttpAgent& agent, const std::string& url, RateLimitGate& gate) {
  const std::string shown = net::redact_url(url);
  if (auto left = gate.remaining()) {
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
      uint64_t secs = status == 418 ? 120 : 10;
      if (auto h = resp->header("retry-after")) {
        if (auto parsed = parse_retry_after(*h)) secs = *parsed;
      }
      secs = std::min(secs, kMaxThrottleSeconds);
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
  }
  return e.text;
}

}  // namespace korvid::adapters::binance
