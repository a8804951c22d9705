#include "feed_rest.h"

#include <chrono>
#include <string>

namespace korvid::feed {

void serve_feed_rest(test::FakeHttpServer& rest, const FeedBook& book, std::mutex& mutex) {
  using test::FakeRequest;
  using test::FakeResponse;
  rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(test::fake_binance::futures_exchange_info()));
  rest.route("GET", "/fapi/v1/ticker/24hr",
             FakeResponse::json(R"([{"symbol":"BTCUSDT","lastPrice":"50000.0","priceChangePercent":"0.4",)"
                                R"("quoteVolume":"1250000000"}])"));
  rest.fallback([&book, &mutex](const FakeRequest& req) {
    if (req.path == "/fapi/v1/depth") {
      std::lock_guard lock(mutex);
      return FakeResponse::json(book.snapshot_json());
    }
    // History pages: nothing to tell.
    if (req.path == "/fapi/v1/klines" || req.path == "/fapi/v1/aggTrades") return FakeResponse::json("[]");
    if (req.path == "/fapi/v1/time") {
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      return FakeResponse::json(R"({"serverTime":)" + std::to_string(now.count()) + "}");
    }
    return FakeResponse::json(R"({"code":-1,"msg":"not served"})", 404);
  });
}

}  // namespace korvid::feed
