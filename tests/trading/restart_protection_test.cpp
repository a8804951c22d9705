// A restart with a protected position, as the trader meets it: the outside feed's order desk
// holds a BTCUSDT long and its stop and take, placed by an earlier run of the program with its
// own client ids, when the futures connection's venue starts over a journal of that day. The
// legs come back as the program's own, under the ids the journal knows; with "Защита" on they
// are the position's protection again (the stop trails, the take's fill cancels the stop, and
// the fill is booked with its price and result); without it the trader is told once that they
// are not managed, and once more when the position is gone while the stop still works.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "feed_book.h"
#include "feed_orders.h"
#include "feed_rest.h"
#include "korvid/core/trading/journal.h"
#include "korvid/core/trading/journal_read.h"
#include "korvid/trading/panel_snapshot.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/trading/trading_state.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/file_util.h"
#include "support/scoped_env.h"
#include "trading_fixture.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;
using korvid::testing::ScopedEnv;

namespace {

constexpr uint64_t kConn = 7;
// The tag of the earlier run's client ids ("zelk" and eight hex digits).
constexpr const char* kEarlierRun = "zelk0badc0de";

struct Restart {
  korvid::feed::FeedBook feed;
  std::mutex feed_mutex;
  korvid::feed::OrderDesk desk;
  korvid::test::FakeHttpServer rest{std::chrono::seconds(60)};
  korvid::test::FakeWsServer ws{std::chrono::seconds(60)};
  ScopedEnv rest_env{"KORVID_BINANCE_FUTURES_REST", rest.base().c_str()};
  ScopedEnv ws_env{"KORVID_BINANCE_FUTURES_WS", ws.base().c_str()};
  std::unique_ptr<kt::TradingState> s;
  kt::TradingPanelRef panel;
  tr::PositionKey key;
  uint64_t now = 1700000000;

  explicit Restart(bool protect, const std::string& tag = kEarlierRun) {
    desk.hold_own_legs(tag);
    korvid::feed::serve_feed_rest(rest, feed, feed_mutex, desk);
    auto c = st::default_connection_entry(st::ConnectionKind::Binance, st::ConnectionMarket::Futures);
    c.id = kConn;
    c.api_key = "k";
    c.api_secret = "s";
    s = korvid::testing::trading_state_over({c}, "korvid-restart-protection");
    st::TradingPanelSettings t;
    t.protection.enabled = protect;
    // Trailing 4 % from the best price seen.
    t.protection.templates = {st::ProtectionTemplate{"t", st::ProtectionSpec{st::ProtectionUnit::Percent, 0, 0, 0, 4, 0}}};
    panel = kt::TradingPanelRef{1, 5, st::AccountRef{kConn, c.accounts.front().id}, "BTCUSDT", t};
    key = {kt::trading_resolve_context(*s, panel.account, "BTCUSDT")->account, kConn, "BTCUSDT"};
    {
      // The earlier run's journal of the day: its entry 1 and the legs 2 and 3.
      tr::TradeJournal earlier(s->handles.journal_dir);
      earlier.open(key.account, kConn, now);
      for (uint32_t id : {1u, 2u, 3u}) {
        tr::Order o;
        o.local_id = id;
        o.connection_id = kConn;
        o.account = key.account;
        o.symbol = "BTCUSDT";
        o.quantity = 0.002;
        o.status = tr::OrderStatus::Active;
        EXPECT_TRUE(earlier.append(tr::journal_events::OrderRecord{o}));
      }
    }
    {
      auto m = s->handles.market_store->write();
      auto& market = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "BTCUSDT", "");
      market.tick_size = 0.1;
      market.price_precision = 1;
      market.qty_decimals = 3;
      korvid::core::book_replace_sides(market.partial_book, {{49499.9, 5}}, {{49500, 5}}, 1);
    }
    trade(49500);
  }
  void trade(double price) {
    static uint64_t id = 1;
    auto m = s->handles.market_store->write();
    auto& market = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "BTCUSDT", "");
    korvid::core::print_ring_push(market.prints, korvid::core::TradePrint{++id, price, 1, 1}, 0);
  }
  // The pump as the UI runs it, until `done` holds (bounded real time: the venue's threads answer).
  template <class Pred>
  bool pump_until(Pred done) {
    for (int i = 0; i < 5000; ++i) {
      kt::trading_pump(*s, {panel}, now);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (i % 250 == 0) ++now;
    }
    return false;
  }
  // The exchange's order requests in arrival order: "DELETE 1", "POST STOP_MARKET 48480".
  std::vector<std::string> order_requests() {
    std::vector<std::string> out;
    for (const auto& r : rest.requests()) {
      if (r.path != "/fapi/v1/order") continue;
      if (r.method == "DELETE") out.push_back("DELETE " + r.param("orderId").value_or("-"));
      if (r.method == "POST") out.push_back("POST " + r.param("type").value_or("-") + " " + r.param("stopPrice").value_or("-"));
    }
    return out;
  }
  bool requested(const std::string& what) {
    auto all = order_requests();
    return std::find(all.begin(), all.end(), what) != all.end();
  }
  size_t said(const std::string& part) {
    size_t n = 0;
    for (const auto& p : s->statuses) n += p.text.find(part) != std::string::npos;
    return n;
  }
  // The take (the exchange's order 2) fills; the exchange tells the order's update first, or the account's.
  void fill_take(bool account_first = false) {
    auto messages = desk.fill(2, 901);
    if (account_first) std::reverse(messages.begin(), messages.end());
    for (const auto& m : messages) ws.send_text(m);
  }
  // The day's journal fill lines: (price, quantity).
  std::vector<std::pair<double, double>> journal_fills() {
    std::vector<std::pair<double, double>> out;
    for (const auto& e : std::filesystem::directory_iterator(s->handles.journal_dir)) {
      const std::string text = korvid::testing::slurp(e.path());
      for (size_t at = 0; at < text.size();) {
        const size_t lf = text.find('\n', at);
        auto rec = tr::journal_parse_line(std::string_view(text).substr(at, lf - at));
        at = lf == std::string::npos ? text.size() : lf + 1;
        if (rec && rec->ev == "fill") out.emplace_back(rec->price.value_or(0), rec->qty.value_or(0));
      }
    }
    return out;
  }
};

class RestartProtectionFill : public ::testing::TestWithParam<bool> {};

TEST_P(RestartProtectionFill, TheEarlierRunsLegsAreTheProtectionAgain) {
  Restart r(true);
  ASSERT_TRUE(r.pump_until([&] {
    const auto* p = tr::book_protection_state(r.s->book, r.key);
    return p && p->stop_link && p->take_link;
  }));
  const tr::ProtectionState& p = *tr::book_protection_state(r.s->book, r.key);
  EXPECT_EQ(*p.stop_link, 2u) << "the id the day's journal knows";
  EXPECT_EQ(*p.take_link, 3u);
  auto snap = kt::panel_trading_snapshot(*r.s, r.panel, "BTCUSDT");
  ASSERT_EQ(snap.orders.size(), 2u);
  for (const auto& o : snap.orders) {
    const std::string row = kt::open_order_row_text(o, 3, 1);
    EXPECT_EQ(row.find("извне"), std::string::npos) << row;
  }
  ASSERT_TRUE(snap.stop_price && snap.take_price);
  EXPECT_TRUE(snap.unmanaged_legs.empty()) << "taken back, the legs are managed";
  EXPECT_EQ(kt::unmanaged_legs_line(snap), std::nullopt);
  EXPECT_DOUBLE_EQ(*snap.stop_price, 48000);
  EXPECT_DOUBLE_EQ(*snap.take_price, 52000);

  // The price rises: the stop trails, the new one only once the old one is cancelled.
  r.trade(50500);
  ASSERT_TRUE(r.pump_until([&] { return r.requested("POST STOP_MARKET 48480"); })) << r.order_requests().size();
  EXPECT_EQ(r.order_requests(), (std::vector<std::string>{"DELETE 1", "POST STOP_MARKET 48480"}));
  ASSERT_TRUE(r.pump_until([&] { return r.said("Стоп передвинут: 48480.00") == 1; }));

  // The take fills: booked with its price, and the stop goes at once.
  r.fill_take(GetParam());
  ASSERT_TRUE(r.pump_until([&] { return r.requested("DELETE 3"); }));
  EXPECT_EQ(tr::book_protection_state(r.s->book, r.key), nullptr);
  // The account's flat position alone cancels the stop: the fill may come a moment later.
  ASSERT_TRUE(r.pump_until([&] { return !r.journal_fills().empty(); }));
  const auto fills = r.journal_fills();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_DOUBLE_EQ(fills[0].first, 52000);
  EXPECT_DOUBLE_EQ(fills[0].second, 0.002);
  const tr::Position pos = tr::book_position_snapshot(r.s->book, r.key);
  EXPECT_NEAR(pos.realized, 0.002 * 2500, 1e-9);
  EXPECT_NEAR(pos.fees, 0.002 * 52000 * 0.0004, 1e-9);
  EXPECT_DOUBLE_EQ(pos.quantity, 0);
  ASSERT_TRUE(r.pump_until([&] { return r.desk.answer({"GET", "/fapi/v1/openOrders", "", {}}).body == "[]"; }));
}

// The exchange tells the take's fill before the account's new position, or after it.
INSTANTIATE_TEST_SUITE_P(Restart, RestartProtectionFill, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AccountFirst" : "OrderFirst"; });

TEST(RestartProtection, LegsWithoutAProtectionAreSaidNotManagedAndLeftOverOnceFlat) {
  Restart r(false);
  ASSERT_TRUE(r.pump_until([&] { return r.said("больше не ведутся как защита позиции") > 0; }));
  EXPECT_EQ(tr::book_protection_state(r.s->book, r.key), nullptr);
  for (const auto* o : tr::book_listed_orders(r.s->book, r.key)) EXPECT_FALSE(o->placed_elsewhere) << o->local_id;
  // The panel shows it too, for as long as the legs are listed.
  auto snap = kt::panel_trading_snapshot(*r.s, r.panel, "BTCUSDT");
  EXPECT_EQ(snap.unmanaged_legs, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(kt::unmanaged_legs_line(snap), "Заявки 2, 3 прошлого запуска не ведутся как защита");

  r.fill_take();
  ASSERT_TRUE(r.pump_until([&] { return r.said("позиции нет, а заявки 2 прошлого запуска ещё на бирже") > 0; }));
  snap = kt::panel_trading_snapshot(*r.s, r.panel, "BTCUSDT");
  EXPECT_EQ(snap.unmanaged_legs, (std::vector<uint32_t>{2})) << "the filled take is listed no more";
  EXPECT_EQ(kt::unmanaged_legs_line(snap), "Позиции нет, а заявки 2 прошлого запуска ещё на бирже");
  for (int i = 0; i < 300; ++i) {  // a while more: nothing is said again
    kt::trading_pump(*r.s, {r.panel}, ++r.now);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(r.said("больше не ведутся как защита позиции"), 1u);
  EXPECT_EQ(r.said("позиции нет, а заявки 2 прошлого запуска ещё на бирже"), 1u);
  // The fill of a leg the book does not manage is booked all the same.
  const auto fills = r.journal_fills();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_DOUBLE_EQ(fills[0].first, 52000);
  EXPECT_NEAR(tr::book_position_snapshot(r.s->book, r.key).realized, 0.002 * 2500, 1e-9);
  EXPECT_FALSE(r.requested("DELETE 1")) << "the trader's to cancel, not the book's";

  // The trader cancels the stop: nothing is left to show.
  ASSERT_TRUE(tr::book_find_order(r.s->book, 2));
  kt::trading_submit_order(*r.s, r.panel.panel_id, r.panel, kt::order_actions::Cancel{2}, r.now);
  ASSERT_TRUE(r.pump_until([&] { return kt::panel_trading_snapshot(*r.s, r.panel, "BTCUSDT").unmanaged_legs.empty(); }));
  EXPECT_TRUE(r.requested("DELETE 1"));
}

// Legs of the same shape another program placed (its client ids are not the program's): listed
// as placed elsewhere and never made a protection, their executions are booked all the same,
// as each comes by the user stream: the journal's fill row with its price and size, the pair's
// realised result and the fee; the position stays the exchange's.
TEST(RestartFill, AnExecutionOfAnOrderPlacedElsewhereIsBooked) {
  struct Case {
    const char* name;
    bool account_first;
  };
  const Case cases[] = {
      {"the order's update first", false},
      {"the account's update first", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart r(true, "web_0badc0de");
    ASSERT_TRUE(r.pump_until([&] { return tr::book_listed_orders(r.s->book, r.key).size() == 2; }));
    for (const auto* o : tr::book_listed_orders(r.s->book, r.key)) {
      EXPECT_TRUE(o->placed_elsewhere) << o->local_id;
      EXPECT_FALSE(o->protection_leg) << o->local_id;
    }
    EXPECT_EQ(tr::book_protection_state(r.s->book, r.key), nullptr);

    r.fill_take(c.account_first);
    ASSERT_TRUE(r.pump_until([&] {
      return !r.journal_fills().empty() && tr::book_position_snapshot(r.s->book, r.key).quantity == 0;
    }));
    const auto fills = r.journal_fills();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_DOUBLE_EQ(fills[0].first, 52000);
    EXPECT_DOUBLE_EQ(fills[0].second, 0.002);
    const tr::Position pos = tr::book_position_snapshot(r.s->book, r.key);
    EXPECT_NEAR(pos.realized, 0.002 * (52000 - 49500), 1e-9);
    EXPECT_NEAR(pos.fees, 0.002 * 52000 * 0.0004, 1e-9);
    for (int i = 0; i < 200; ++i) {  // a while more: the fill is booked once, nothing is sent
      kt::trading_pump(*r.s, {r.panel}, r.now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(r.journal_fills().size(), 1u);
    EXPECT_TRUE(r.order_requests().empty()) << "another program's orders are the trader's to cancel";
  }
}

}  // namespace
