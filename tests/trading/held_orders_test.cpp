// What the exchange holds before the start, as the trader meets it: the outside feed's order
// desk holds a BTCUSDT long and two open orders placed elsewhere when the futures connection's
// venue starts. After the user stream's first open the book holds the position, the trading
// panel lists both orders with the exchange's ids, and a cancel-all sends a cancel of each by
// its exchange id, after which the desk holds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "feed_book.h"
#include "feed_orders.h"
#include "feed_rest.h"
#include "korvid/trading/panel_snapshot.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/trading/trading_state.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/scoped_env.h"
#include "trading_fixture.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;
using korvid::testing::ScopedEnv;

namespace {

constexpr uint64_t kConn = 7;

TEST(HeldOrders, WhatTheExchangeHoldsAtTheStartIsListedAndCancelled) {
  korvid::feed::FeedBook feed;
  std::mutex feed_mutex;
  korvid::feed::OrderDesk desk;
  desk.hold_from_elsewhere();
  korvid::test::FakeHttpServer rest(std::chrono::seconds(60));
  korvid::test::FakeWsServer ws(std::chrono::seconds(60));
  korvid::feed::serve_feed_rest(rest, feed, feed_mutex, desk);
  ScopedEnv rest_env{"KORVID_BINANCE_FUTURES_REST", rest.base().c_str()};
  ScopedEnv ws_env{"KORVID_BINANCE_FUTURES_WS", ws.base().c_str()};

  auto c = st::default_connection_entry(st::ConnectionKind::Binance, st::ConnectionMarket::Futures);
  c.id = kConn;
  c.api_key = "k";
  c.api_secret = "s";
  const auto state = korvid::testing::trading_state_over({c}, "korvid-held-orders-unused");
  kt::TradingState& s = *state;
  const kt::TradingPanelRef panel{1, 5, st::AccountRef{kConn, c.accounts.front().id}, "BTCUSDT", {}};
  const std::string account = kt::trading_resolve_context(s, panel.account, "BTCUSDT")->account;
  const tr::PositionKey key{account, kConn, "BTCUSDT"};

  uint64_t now = 1700000000;
  // The pump as the UI runs it, until `done` holds (bounded real time: the venue's threads answer).
  const auto pump_until = [&](auto done) {
    for (int i = 0; i < 5000; ++i) {
      kt::trading_pump(s, {panel}, now);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (i % 500 == 0) ++now;
    }
    return false;
  };
  const auto open = [&] { return tr::book_listed_orders(s.book, key); };
  ASSERT_TRUE(pump_until([&] { return open().size() == 2; }));
  EXPECT_DOUBLE_EQ(tr::book_position_snapshot(s.book, key).quantity, 0.01);
  EXPECT_DOUBLE_EQ(tr::book_position_snapshot(s.book, key).avg_price, 49500);

  const kt::PanelTradingSnapshot snap = kt::panel_trading_snapshot(s, panel, "BTCUSDT");
  EXPECT_EQ(snap.order_count, 2u);
  EXPECT_DOUBLE_EQ(snap.position.quantity, 0.01);
  std::vector<std::string> lines;
  for (const auto& o : snap.orders) lines.push_back(kt::open_order_row_text(o, 3, 1));  // BTCUSDT: 0.001, 0.1
  // Newest first, as the panel draws them; the ids are the book's, the exchange's ids follow.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "#2 SELL 0.01 × рынок, стоп 48000.00 · извне, № биржи 2");
  EXPECT_EQ(lines[1], "#1 BUY 0.01 × 49000.00 · извне, № биржи 1");

  kt::trading_submit_order(s, panel.panel_id, panel, kt::order_actions::CancelAll{account, kConn, "BTCUSDT"}, now);
  ASSERT_TRUE(pump_until([&] { return open().empty(); }));
  std::vector<std::string> cancels;
  for (const auto& r : rest.requests())
    if (r.method == "DELETE" && r.path == "/fapi/v1/order") cancels.push_back(r.param("orderId").value_or("-"));
  std::sort(cancels.begin(), cancels.end());
  EXPECT_EQ(cancels, (std::vector<std::string>{"1", "2"}));
  for (uint32_t id : {1u, 2u}) EXPECT_EQ(tr::book_find_order(s.book, id)->status, tr::OrderStatus::Cancelled);
  const auto listed = desk.answer({"GET", "/fapi/v1/openOrders", "", {}});
  EXPECT_EQ(listed.body, "[]");
}

}  // namespace
