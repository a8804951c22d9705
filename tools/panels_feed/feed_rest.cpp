#include "feed_rest.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace korvid::feed {

namespace {

uint64_t now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// One-minute bar k of the feed's past (k = 0 the newest closed): a walk that ends at the book's
// 50000.0, the same for every request, so pages agree.
struct PastBar {
  double open, high, low, close, volume;
  uint32_t trades;
};
PastBar past_bar(uint64_t minute) {
  const auto wave = [](uint64_t m) {
    return 40.0 * static_cast<double>((m * 2654435761u) % 17) / 17.0 - 20.0 + 60.0 * ((m / 30) % 2 ? 1 : -1);
  };
  const uint64_t k = minute % 100000;
  const double close = 50000.0 + wave(k) * (static_cast<double>(std::min<uint64_t>(k, 180)) / 180.0);
  const double open = 50000.0 + wave(k + 1) * (static_cast<double>(std::min<uint64_t>(k + 1, 180)) / 180.0);
  const double span = 5.0 + static_cast<double>((k * 7919) % 23);
  return {open, std::max(open, close) + span / 2, std::min(open, close) - span / 2,
          close, 1.0 + static_cast<double>((k * 104729) % 90) / 10.0, static_cast<uint32_t>(20 + k % 40)};
}

std::string price(double v) { return fmt::format("{:.1f}", v); }

}  // namespace

// GET /fapi/v1/aggTrades: a print every 2 s from 40 minutes before the current minute up to now
// (the charts' footprint shows 40 bars), each inside the range of its minute's kline, the
// current minute's ending at the book's 50000.0; the newest 1000 at or before endTime, oldest
// first, and [] before the window. The session history takes them as the earlier prints, so
// the footprint and the bubbles of the last minutes fill as on the real exchange.
std::string agg_trades_json(std::optional<std::string> end) {
  const uint64_t minute_ms = 60'000, step_ms = 2000;
  const uint64_t now = now_ms();
  const uint64_t current = now / minute_ms * minute_ms;
  const uint64_t from = current - 40 * minute_ms;
  uint64_t to = end ? std::strtoull(end->c_str(), nullptr, 10) : now;
  to = std::min(to, now);
  if (to < from) return "[]";
  std::vector<std::string> rows;
  const uint64_t last = (to - from) / step_ms;
  const uint64_t first = last >= 999 ? last - 999 : 0;
  for (uint64_t i = first; i <= last; ++i) {
    const uint64_t t = from + i * step_ms;
    const uint64_t id = t / step_ms;
    const uint64_t k = t >= current ? 0 : (current - t + minute_ms - 1) / minute_ms;
    const PastBar b = past_bar(k);
    const double f = static_cast<double>((id * 7919) % 101) / 100.0;
    const double p = std::round((b.low + (b.high - b.low) * f) * 10) / 10;
    rows.push_back(fmt::format(R"({{"a":{},"p":"{}","q":"{:.3f}","f":{},"l":{},"T":{},"m":{}}})", id, price(p),
                               0.001 * static_cast<double>(1 + (id * 31) % 120), id, id, t,
                               id % 3 == 0 ? "true" : "false"));
  }
  return fmt::format("[{}]", fmt::join(rows, ","));
}

// GET /fapi/v1/klines: 180 one-minute bars before the current minute, newest last, cut by
// startTime, endTime and limit.
std::string klines_json(std::optional<std::string> start, std::optional<std::string> end,
                        std::optional<std::string> limit, std::string_view interval) {
  const uint64_t minute_ms = 60'000;
  // Longer intervals merge the one-minute bars of their buckets.
  uint64_t per = 1;
  if (interval == "5m") per = 5;
  else if (interval == "15m") per = 15;
  else if (interval == "30m") per = 30;
  else if (interval == "1h") per = 60;
  else if (interval == "4h") per = 240;
  else if (interval == "1d") per = 1440;
  const uint64_t bucket_ms = per * minute_ms;
  const uint64_t current = now_ms() / minute_ms * minute_ms;
  const uint64_t from = start ? std::strtoull(start->c_str(), nullptr, 10) : 0;
  const uint64_t to = end ? std::strtoull(end->c_str(), nullptr, 10) : UINT64_MAX;
  const size_t cap = limit ? std::max<size_t>(std::strtoull(limit->c_str(), nullptr, 10), 1) : 500;
  std::vector<std::string> rows;
  std::optional<uint64_t> open;
  PastBar acc{};
  auto flush = [&] {
    if (open && *open >= from && *open <= to)
      rows.push_back(fmt::format(R"([{},"{}","{}","{}","{}","{:.3f}",{},"0",{},"0","0","0"])", *open, price(acc.open),
                                 price(acc.high), price(acc.low), price(acc.close), acc.volume, *open + bucket_ms - 1,
                                 acc.trades));
  };
  for (uint64_t k = 180; k >= 1; --k) {
    const uint64_t t = current - k * minute_ms;
    const uint64_t bucket = t / bucket_ms * bucket_ms;
    const PastBar b = past_bar(k);
    if (open != bucket) {
      flush();
      open = bucket;
      acc = b;
      continue;
    }
    acc.high = std::max(acc.high, b.high);
    acc.low = std::min(acc.low, b.low);
    acc.close = b.close;
    acc.volume += b.volume;
    acc.trades += b.trades;
  }
  // The bucket still open is the exchange's current bar: left to the live stream.
  if (open && *open + bucket_ms <= current) flush();
  if (rows.size() > cap) rows.erase(rows.begin(), rows.end() - static_cast<ptrdiff_t>(cap));
  return fmt::format("[{}]", fmt::join(rows, ","));
}

void serve_feed_rest(test::FakeHttpServer& rest, const FeedBook& book, std::mutex& mutex, OrderDesk& desk) {
  using test::FakeRequest;
  using test::FakeResponse;
  rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(test::fake_binance::futures_exchange_info()));
  rest.route("GET", "/fapi/v1/ticker/24hr",
             FakeResponse::json(R"([{"symbol":"BTCUSDT","lastPrice":"50000.0","priceChangePercent":"0.4",)"
                                R"("quoteVolume":"1250000000"}])"));
  rest.fallback([&book, &mutex, &desk](const FakeRequest& req) {
    if (req.path == "/fapi/v1/depth") {
      std::lock_guard lock(mutex);
      return FakeResponse::json(book.snapshot_json());
    }
    // History pages: nothing to tell.
    if (req.path == "/fapi/v1/klines")
      return FakeResponse::json(klines_json(req.param("startTime"), req.param("endTime"), req.param("limit"),
                                            req.param("interval").value_or("1m")));
    if (req.path == "/fapi/v1/aggTrades") return FakeResponse::json(agg_trades_json(req.param("endTime")));
    if (req.path == "/fapi/v1/time") {
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      return FakeResponse::json(R"({"serverTime":)" + std::to_string(now.count()) + "}");
    }
    // Trading with keys: the order desk, with the user stream's key.
    if (req.path == "/fapi/v1/listenKey" || req.path == "/fapi/v1/order" || req.path == "/fapi/v1/openOrders" ||
        req.path == "/fapi/v2/positionRisk")
      return desk.answer(req);
    return FakeResponse::json(R"({"code":-1,"msg":"not served"})", 404);
  });
}

}  // namespace korvid::feed
