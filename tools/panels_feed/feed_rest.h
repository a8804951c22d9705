// The REST side of the fake futures exchange over a FeedBook: exchange information, the 24-hour
// ticker, the depth snapshot of the book as it stands, 180 one-minute klines, the prints of the
// last 40 minutes and the order desk.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "feed_book.h"
#include "feed_orders.h"
#include "support/fake_binance.h"

namespace korvid::feed {

// The kline page for the request's startTime, endTime and limit (ms, ms, count) at its interval.
std::string klines_json(std::optional<std::string> start, std::optional<std::string> end,
                        std::optional<std::string> limit, std::string_view interval);
// The print page for the request's endTime (ms).
std::string agg_trades_json(std::optional<std::string> end);
// `book` is read under `mutex`; it and `desk` must outlive the server.
void serve_feed_rest(test::FakeHttpServer& rest, const FeedBook& book, std::mutex& mutex, OrderDesk& desk);

}  // namespace korvid::feed
