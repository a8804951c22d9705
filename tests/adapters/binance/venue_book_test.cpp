// The trading book over the real Binance venue against the loopback exchange: a cancel the
// exchange refuses is answered through poll, long after the cancel call, and the order must
// keep working (and count its later fill); position reports land on the account whose orders
// trade the symbol, whichever account the venue was started for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/trading/book_test_support.h"
#include "korvid/adapters/binance/rest.h"
#include "korvid/adapters/binance/venue.h"
#include "korvid/core/trading/book.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/fake_venue.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"

namespace kb = korvid::adapters::binance;
namespace tr = korvid::core::trading;
using korvid::adapters::BinanceMarket;
using korvid::test::FakeResponse;
using korvid::testing::ScopedEnv;

namespace {

constexpr uint64_t kConn = 5;

std::string order_update(uint32_t local_id, const std::string& fields) {
  return R"({"e":"ORDER_TRADE_UPDATE","T":1700000000500,"o":{"s":"BTCUSDT","c":")" +
         kb::client_order_id(local_id) + "\"," + fields + "}}";
}

tr::OrderInstrument btc() {
  tr::OrderInstrument i;
  i.last_price = 100;
  i.bids = {{99.9, 10}};
  i.asks = {{100, 10}};
  i.tick_size = 0.1;
  i.fractional_lots = true;
  i.qty_decimals = 3;
  i.price_decimals = 1;
  i.symbol = "BTCUSDT";
  i.connection_id = kConn;
  return i;
}

tr::OrderRequest limit_buy(const std::string& account, double qty) {
  tr::OrderRequest r;
  r.account = account;
  r.connection_id = kConn;
  r.symbol = "BTCUSDT";
  r.side = tr::OrderSide::Buy;
  r.kind = tr::OrderKind::Limit;
  r.price = 99;
  r.quantity = qty;
  return r;
}

class BinanceBook : public ::testing::Test {
 protected:
  void SetUp() override {
    rest.route("GET", "/fapi/v1/time", FakeResponse::json(R"({"serverTime":1700000000000})"));
    rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
    rest.route("PUT", "/fapi/v1/listenKey", FakeResponse::json("{}"));
    rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));
    auto v = kb::binance_venue_new(BinanceMarket::Futures, "k", "s", tr::AccountRef{"main", kConn});
    ASSERT_TRUE(v.ok());
    venue = std::move(v.value());
    book.journal = journal;
  }
  // Polls the venue into the book, as the trading pump does, until `done` holds (bounded).
  template <class Pred>
  bool pump_until(Pred done) {
    for (int i = 0; i < 5000; ++i) {
      for (auto& e : venue->poll(btc(), now)) tr::book_apply_event(book, e);
      tr::book_protection_step(book, "main", kConn, "BTCUSDT", *venue, btc(), now);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  const tr::Order& order(uint32_t id) { return *tr::book_find_order(book, id); }
  // The user stream open and its first reads done (the positions come last): an order placed
  // before them would be looked up by that open and take the answers a test scripts for later.
  bool stream_open_and_read() {
    return pump_until([&] { return ws.open_connections() == 1 && rest.count("GET", "/fapi/v2/positionRisk") >= 1; });
  }

  korvid::test::FakeHttpServer rest;
  korvid::test::FakeWsServer ws;
  ScopedEnv rest_env{"KORVID_BINANCE_FUTURES_REST", rest.base().c_str()};
  ScopedEnv ws_env{"KORVID_BINANCE_FUTURES_WS", ws.base().c_str()};
  std::unique_ptr<kb::BinanceVenue> venue;
  tr::TradingBook book;
  std::shared_ptr<tr::testing::JournalCapture> journal = std::make_shared<tr::testing::JournalCapture>();
  uint64_t now = 1700000000;
};

struct RefusalRow {
  const char* name;
  std::vector<FakeResponse> answers;  // DELETE, then the GET of the order when the venue asks
  std::string reason;  // what the trader reads
  bool fill_after = false;
  std::string logged;  // the exchange's own words, in the log
};

class TradingTimeoutsBinance : public BinanceBook, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(TradingTimeoutsBinance, RefusedCancelKeepsTheOrderWorkingAndItsFillCounts) {
  const RefusalRow& row = GetParam();
  ASSERT_TRUE(stream_open_and_read());
  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":555,"status":"NEW"})"));
  const uint32_t id =
      std::get<uint32_t>(tr::book_place_order(book, limit_buy("main", 2), std::nullopt, *venue, btc(), now));
  ASSERT_TRUE(pump_until([&] { return order(id).status == tr::OrderStatus::Active; }));

  rest.script("DELETE", "/fapi/v1/order", row.answers.at(0));
  if (row.answers.size() > 1) rest.script("GET", "/fapi/v1/order", row.answers.at(1));
  korvid::testing::LogCapture logs;
  ASSERT_FALSE(tr::book_cancel_order(book, id, *venue, now).has_value());
  EXPECT_EQ(order(id).status, tr::OrderStatus::CancelPending);  // the venue answers later, through poll
  ASSERT_TRUE(pump_until([&] { return !book.notices.empty(); }));
  EXPECT_TRUE(logs.contains(row.logged));
  EXPECT_EQ(order(id).status, tr::OrderStatus::Active);
  ASSERT_EQ(book.notices.size(), 1u);
  EXPECT_EQ(tr::book_notice_text(book.notices[0], 1), "Заявка " + std::to_string(id) + " не снята: " + row.reason);
  EXPECT_EQ(book.orders.open_ids(tr::PositionKey{"main", kConn, "BTCUSDT"}).size(), 1u);

  if (row.fill_after) {
    ws.send_text(order_update(id, R"("X":"FILLED","i":555,"l":"2","L":"99","n":"0.04","N":"USDT","t":77,"z":"2","ap":"99","T":1700000002000)"));
    ASSERT_TRUE(pump_until([&] { return order(id).status == tr::OrderStatus::Filled; }));
    EXPECT_DOUBLE_EQ(order(id).filled, 2);
    ASSERT_EQ(book.fills.size(), 1u);
    EXPECT_EQ(journal->count<tr::journal_events::FillRecord>(), 1u);
    EXPECT_DOUBLE_EQ(tr::book_position_snapshot(book, {"main", kConn, "BTCUSDT"}).quantity, 2);
  } else {
    // The order is still the user's to cancel: a second cancel goes to the exchange.
    rest.script("DELETE", "/fapi/v1/order", FakeResponse::json(R"({"orderId":555,"status":"CANCELED","executedQty":"0"})"));
    ASSERT_FALSE(tr::book_cancel_order(book, id, *venue, now).has_value());
    ASSERT_TRUE(pump_until([&] { return order(id).status == tr::OrderStatus::Cancelled; }));
    EXPECT_EQ(rest.count("DELETE", "/fapi/v1/order"), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Venue, TradingTimeoutsBinance,
    ::testing::Values(
        RefusalRow{"cancel_refused_later",
                   {FakeResponse::json(R"({"code":-2011,"msg":"Unknown order sent."})", 400),
                    FakeResponse::json(R"({"orderId":555,"status":"NEW","executedQty":"0"})")},
                   "биржа отказала (код -2011)", false, "Unknown order sent."},
        RefusalRow{"cancel_refused_later_then_fill",
                   {FakeResponse::json(R"({"code":-2011,"msg":"Unknown order sent."})", 400),
                    FakeResponse::json(R"({"orderId":555,"status":"NEW","executedQty":"0"})")},
                   "биржа отказала (код -2011)", true, "Unknown order sent."},
        RefusalRow{"cancel_refused_outright_then_fill",
                   {FakeResponse::json(R"({"code":-1000,"msg":"An unknown error occured while processing the request."})", 400)},
                   "биржа отказала (код -1000)", true, "An unknown error occured while processing the request."}),
    [](const auto& info) { return std::string(info.param.name); });

// Two accounts of one connection share the venue started for the first: the exchange's
// position of a symbol lands on the account whose order traded it.
TEST_F(BinanceBook, PositionReportsLandOnTheAccountOfTheSymbolsOrders) {
  ASSERT_TRUE(stream_open_and_read());
  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":601,"status":"NEW"})"));
  const uint32_t id =
      std::get<uint32_t>(tr::book_place_order(book, limit_buy("second", 1), std::nullopt, *venue, btc(), now));
  ASSERT_TRUE(pump_until([&] { return order(id).status == tr::OrderStatus::Active; }));
  ws.send_text(
      R"({"e":"ACCOUNT_UPDATE","T":1700000003000,"a":{"P":[{"s":"BTCUSDT","pa":"1","ep":"99"},{"s":"ETHUSDT","pa":"-3","ep":"2000"}]}})");
  // The message's two positions reach the queue one by one: wait for both.
  ASSERT_TRUE(pump_until([&] {
    return tr::book_position(book, {"second", kConn, "BTCUSDT"}) != nullptr &&
           tr::book_position(book, {"main", kConn, "ETHUSDT"}) != nullptr;
  }));
  EXPECT_DOUBLE_EQ(tr::book_position(book, {"second", kConn, "BTCUSDT"})->quantity, 1);
  EXPECT_EQ(tr::book_position(book, {"main", kConn, "BTCUSDT"}), nullptr);
  // A symbol none of this run's orders traded stays with the venue's own account.
  ASSERT_NE(tr::book_position(book, {"main", kConn, "ETHUSDT"}), nullptr);
  EXPECT_DOUBLE_EQ(tr::book_position(book, {"main", kConn, "ETHUSDT"})->quantity, -3);
}

// The exchange refuses every reduce-only leg (-2022, a position it does not hold): over a
// simulated minute the legs are posted again only after growing pauses and a few times, the
// refusal is said once per leg, nothing says the protection stands, and the position shows no
// stop. A change of the position earns the legs a fresh try.
TEST_F(BinanceBook, RefusedProtectionLegsAreNotPostedAtAFixedPace) {
  ASSERT_TRUE(stream_open_and_read());
  const auto filled = FakeResponse::json(R"({"orderId":700,"status":"FILLED","executedQty":"1","avgPrice":"100"})");
  rest.script("POST", "/fapi/v1/order", filled);
  rest.route("POST", "/fapi/v1/order", FakeResponse::json(R"({"code":-2022,"msg":"ReduceOnly Order is rejected."})", 400));
  tr::ProtectionSpec spec;
  spec.sl_pct = 2;
  spec.tp_pct = 4;
  tr::OrderRequest buy = limit_buy("main", 1);
  buy.kind = tr::OrderKind::Market;
  buy.price.reset();
  korvid::testing::LogCapture logs;
  ASSERT_TRUE(std::holds_alternative<uint32_t>(tr::book_place_order(book, buy, spec, *venue, btc(), now)));
  const tr::PositionKey key{"main", kConn, "BTCUSDT"};
  std::vector<tr::BookNotice> told;
  // Every post answered before the clock moves on: many protection steps to each second.
  auto run_until = [&](uint64_t end) {
    for (; now <= end; ++now) {
      ASSERT_TRUE(pump_until([&] { return book.orders.pending_new().empty(); }));
      for (auto& n : std::exchange(book.notices, {})) told.push_back(n);
    }
  };
  const uint64_t start = now;
  run_until(start + 60);
  // Stop and take at the start, 10 s later and 20 s after that; then they wait.
  EXPECT_EQ(rest.count("POST", "/fapi/v1/order"), 1u + 6u);
  ASSERT_EQ(told.size(), 2u);
  std::vector<std::string> texts;
  for (const auto& n : told) {
    ASSERT_TRUE(std::holds_alternative<tr::book_notices::ProtectionFailed>(n));
    texts.push_back(tr::book_notice_text(n, 1));
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Защита не встала: биржа не приняла стоп, позиция без стопа",
                                             "Защита не встала: биржа не приняла тейк, позиция без тейка"}));
  EXPECT_TRUE(logs.contains("ReduceOnly Order is rejected."));
  const tr::ProtectionState* st = tr::book_protection_state(book, key);
  ASSERT_NE(st, nullptr);
  EXPECT_FALSE(st->stop.has_value() || st->stop_link.has_value() || st->take_link.has_value());

  // The position grows: both legs are tried again for it, once.
  rest.script("POST", "/fapi/v1/order", filled);
  ASSERT_TRUE(std::holds_alternative<uint32_t>(tr::book_place_order(book, buy, std::nullopt, *venue, btc(), now)));
  run_until(now + 5);
  EXPECT_EQ(rest.count("POST", "/fapi/v1/order"), 1u + 6u + 1u + 2u);
  EXPECT_DOUBLE_EQ(tr::book_position_snapshot(book, key).quantity, 2);
  EXPECT_EQ(told.size(), 4u) << "the new try's refusals are said, once each";
}

// Dropping the venue ends its user stream before it returns: the listenKey is closed by then,
// and no thread of the venue is left to end during the process's exit.
TEST_F(BinanceBook, DroppingTheVenueEndsItsUserStreamFirst) {
  ASSERT_TRUE(stream_open_and_read());
  venue.reset();
  EXPECT_EQ(rest.count("DELETE", "/fapi/v1/listenKey"), 1u);
}

// A venue whose thread is gone takes nothing: a new order is refused at once, and a cancel is
// refused at once with the order still working, each in words; nothing waits for an answer.
TEST(BinanceVenueGone, AnOrderAndACancelAreRefusedAtOnce) {
  auto [commands, taken] = kb::VenueQueue<kb::VenueCommand>::make();
  { auto gone = std::move(taken); }
  auto [stream, events] = kb::VenueEventQueue::make();
  kb::BinanceVenue venue(std::move(commands), std::move(events), nullptr);
  tr::TradingBook book;
  const uint32_t refused = std::get<uint32_t>(tr::book_place_order(book, limit_buy("main", 1), std::nullopt, venue, btc(), 10));
  EXPECT_EQ(tr::book_find_order(book, refused)->status, tr::OrderStatus::Rejected);
  EXPECT_EQ(tr::book_find_order(book, refused)->reason, kb::kVenueGoneOrderText);

  korvid::testing::FakeVenue taking;  // took the order before the thread went
  const uint32_t id = std::get<uint32_t>(tr::book_place_order(book, limit_buy("main", 1), std::nullopt, taking, btc(), 10));
  tr::book_apply_event(book, tr::venue_events::Accepted{id, "9", 10});
  book.notices.clear();
  ASSERT_FALSE(tr::book_cancel_order(book, id, venue, 11));
  EXPECT_EQ(tr::book_find_order(book, id)->status, tr::OrderStatus::Active);
  ASSERT_EQ(book.notices.size(), 1u);
  EXPECT_EQ(tr::book_notice_text(book.notices[0], 1),
            "Заявка " + std::to_string(id) + " не снята: " + std::string(kb::kVenueGoneCancelText));
}

}  // namespace
