// What the confirmation form shows is what the venue gets: every order path a press or key
// starts (the trading panel's eight order chips, the seven trading hotkeys, the DOM's row
// press, band move and band drag, the cancel chips) on the demo, on a recording venue and on
// QUIK, read back from the form's lines and from the venue (QUIK: its transaction lines). With
// confirmation "always" nothing reaches a venue before the confirm, nor after a cancel, a
// closed form or a replacement.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "trade_entry_fixture.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/panels/trading/input.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/panels/trading/layout.h"
#include "support/fake_binance.h"
#include "support/scoped_env.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;
using namespace panels::trading;

using namespace testing;
namespace tl = ui::panels::trading;

constexpr float kDomX = 150;

// The trading panel's content rect and a press at the centre of one of its elements.
void press_chip(TradeEntryFixture& f, const tl::Rect& (*pick)(const tl::TradingPanelLayout&)) {
  const render::OsWindow& os = f.os();
  auto under = pointer_panel_at(*f.app, os, kOs, 700, 300);
  ASSERT_TRUE(under);
  auto panel = panel_copy(*f.app, under->panel_id);
  ASSERT_TRUE(panel);
  const render::Rect content{under->leaf.x, under->leaf.y + 22, under->leaf.w, under->leaf.h - 22};
  EXPECT_EQ(under->content, content);
  auto snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  auto eff = model::effective_trading_settings(*panel, *f.app->handles.settings->read());
  auto l = tl::trading_panel_layout(content, tl::trading_panel_metrics(eff.style, content.w), snap.order_count);
  ASSERT_TRUE(l);
  const tl::Rect& r = pick(*l);
  trading_panel_press(*f.app, f.app->trading_ui, kTrade, content, r.x + r.w / 2, r.y + r.h / 2);
}
#define CHIP(field) [](TradeEntryFixture& f) { press_chip(f, [](const tl::TradingPanelLayout& l) -> const tl::Rect& { return l.field; }); }

// An order the venue took and that stays working, at `price` (one-click, around the form).
uint32_t resting_buy(TradeEntryFixture& f, double price) {
  tr::OrderRequest r = f.buy_request(2);
  r.price = price;
  r.kind = tr::OrderKind::Limit;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  const uint32_t id = static_cast<uint32_t>(f.placed().size());
  // QUIK answers later: its exchange number is what a cancel needs.
  if (f.leg == Leg::Quik) tr::book_apply_event(f.st().book, tr::venue_events::Accepted{id, "5001", f.app->now_unix_secs});
  f.draw_dom();
  return id;
}

// A long position of 3, from a filled market buy.
void long_position(TradeEntryFixture& f) {
  tr::OrderRequest r = f.buy_request(3);
  r.tif = tr::TimeInForce::Ioc;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  const uint32_t id = static_cast<uint32_t>(f.placed().size());
  const tr::Order* o = tr::book_find_order(f.st().book, id);
  ASSERT_TRUE(o);
  if (o->filled < 3) tr::book_apply_event(f.st().book, tr::venue_events::Filled{id, 3, 100.0, 0, f.app->now_unix_secs});
  auto pos = tr::book_position_snapshot(f.st().book, {r.account, r.connection_id, f.symbol});
  ASSERT_EQ(pos.quantity, 3);
}

void hover_dom(TradeEntryFixture& f) { f.move_to(kDomX, 300); }

enum class Expect : uint8_t { Place, Modify, Cancel };

struct Path {
  const char* name;
  void (*setup)(TradeEntryFixture&);
  void (*act)(TradeEntryFixture&);
  Expect expect;
};

void no_setup(TradeEntryFixture&) {}
void resting_setup(TradeEntryFixture& f) { resting_buy(f, 99.90); }

const Path kPaths[] = {
    {"chip market buy", no_setup, CHIP(order_buttons[0][0]), Expect::Place},
    {"chip market sell", no_setup, CHIP(order_buttons[0][1]), Expect::Place},
    {"chip buy at the ask", no_setup, CHIP(order_buttons[1][0]), Expect::Place},
    {"chip sell at the bid", no_setup, CHIP(order_buttons[1][1]), Expect::Place},
    {"chip buy at the bid", no_setup, CHIP(order_buttons[2][0]), Expect::Place},
    {"chip sell at the ask", no_setup, CHIP(order_buttons[2][1]), Expect::Place},
    {"chip buy at the typed price", no_setup, CHIP(order_buttons[3][0]), Expect::Place},
    {"chip sell at the typed price", no_setup, CHIP(order_buttons[3][1]), Expect::Place},
    {"hotkey buy market", hover_dom, [](TradeEntryFixture& f) { f.key("KeyW", "w"); }, Expect::Place},
    {"hotkey sell market", hover_dom, [](TradeEntryFixture& f) { f.key("KeyS", "s"); }, Expect::Place},
    {"hotkey buy at bid", hover_dom, [](TradeEntryFixture& f) { f.key("KeyA", "a"); }, Expect::Place},
    {"hotkey sell at ask", hover_dom, [](TradeEntryFixture& f) { f.key("KeyD", "d"); }, Expect::Place},
    {"hotkey close position",
     [](TradeEntryFixture& f) {
       long_position(f);
       hover_dom(f);
     },
     [](TradeEntryFixture& f) { f.key("KeyW", "w", kModControl); }, Expect::Place},
    {"hotkey reverse position",
     [](TradeEntryFixture& f) {
       long_position(f);
       hover_dom(f);
     },
     [](TradeEntryFixture& f) { f.key("KeyR", "r", kModControl); }, Expect::Place},
    {"hotkey cancel all",
     [](TradeEntryFixture& f) {
       resting_setup(f);
       hover_dom(f);
     },
     [](TradeEntryFixture& f) { f.key("Space", " "); }, Expect::Cancel},
    {"DOM row place_limit", no_setup, [](TradeEntryFixture& f) { f.click(kDomX, f.row_y(99.95)); }, Expect::Place},
    {"DOM band move", resting_setup,
     [](TradeEntryFixture& f) {
       f.click(kDomX, f.row_y(99.90));  // picks the order
       f.click(kDomX, f.row_y(99.85));
     },
     Expect::Modify},
    {"DOM band drag", resting_setup,
     [](TradeEntryFixture& f) {
       f.move_to(kDomX, f.row_y(99.90));
       f.button(true);
       f.move_to(kDomX, f.row_y(99.86));
       f.button(false);
     },
     Expect::Modify},
    {"chip cancel buys", resting_setup, CHIP(cancel_buys), Expect::Cancel},
    {"chip cancel all", resting_setup, CHIP(cancel_all), Expect::Cancel},
};

TEST(TradeConfirmMatchesVenue, WhatTheFormShowsIsWhatTheVenueGets) {
  for (Leg leg : {Leg::Demo, Leg::Recording, Leg::Quik}) {
    // Each row in a body of its own: a failed ASSERT ends the row, and the other rows still run.
    for (const Path& path : kPaths) [&] {
      SCOPED_TRACE(fmt::format("{}: {}", leg_name(leg), path.name));
      TradeEntryFixture f(leg);
      f.input().volume_text = "2";
      f.input().price_text = "99.5";
      path.setup(f);
      const size_t placed0 = f.placed().size(), cancels0 = f.cancels();
      path.act(f);
      ASSERT_TRUE(f.app->trading_ui.pending_order) << f.input().status;
      EXPECT_EQ(f.placed().size(), placed0) << "nothing goes before the confirm";
      EXPECT_EQ(f.cancels(), cancels0);
      const PendingOrder shown = *f.app->trading_ui.pending_order;

      trade_form_confirm(*f.app, f.app->trading_ui);
      EXPECT_FALSE(f.app->trading_ui.pending_order);
      const std::vector<SentOrder> placed = f.placed();
      switch (path.expect) {
        case Expect::Place: {
          ASSERT_EQ(placed.size(), placed0 + 1) << f.input().status;
          const SentOrder& got = placed.back();
          auto title = read_title(shown.title);
          ASSERT_TRUE(title) << shown.title;
          EXPECT_EQ(title->symbol, got.symbol);
          EXPECT_EQ(title->side, got.side);
          EXPECT_EQ(title->kind, got.kind);
          EXPECT_EQ(title->price, got.price);
          EXPECT_EQ(title->quantity, got.quantity);
          EXPECT_FALSE(got.trigger);
          // The form holds the request it shows; the venue gets its time in force and, off
          // QUIK (whose line has no such field), its reduce-only flag.
          const auto& req = std::get<kt::order_actions::Place>(shown.action).request;
          // QUIK's line knows GTC and the day only.
          const tr::TimeInForce want = leg != Leg::Quik ? req.tif
                                       : req.tif == tr::TimeInForce::Gtc ? tr::TimeInForce::Gtc
                                                                         : tr::TimeInForce::Day;
          EXPECT_EQ(want, got.tif);
          if (leg != Leg::Quik) {
            EXPECT_EQ(title->reduce_only, got.reduce_only);
          }
          EXPECT_EQ(title->reduce_only, req.reduce_only);
          if (leg == Leg::Quik && got.price) {
            const std::string& line = f.quik_lines.back();
            EXPECT_NE(line.find(fmt::format("|{:.2f}|{}|", *got.price, got.quantity)), std::string::npos) << line;
          }
          break;
        }
        case Expect::Modify: {
          const auto& m = std::get<kt::order_actions::Modify>(shown.action);
          EXPECT_EQ(shown.title, fmt::format("Заменить заявку #{}: {} × {}", m.local_id, tr::format_number_fixed(m.quantity, 8), m.price));
          EXPECT_EQ(f.cancels(), cancels0 + 1) << "the old order goes first";
          // QUIK places the replacement once the exchange confirms the cancel.
          if (leg != Leg::Quik) {
            ASSERT_EQ(placed.size(), placed0 + 1);
            EXPECT_EQ(placed.back().price, m.price);
            EXPECT_EQ(placed.back().quantity, m.quantity);
            EXPECT_EQ(placed.back().kind, tr::OrderKind::Limit);
          }
          break;
        }
        case Expect::Cancel:
          EXPECT_EQ(placed.size(), placed0);
          EXPECT_EQ(f.cancels(), cancels0 + 1);
          break;
      }
    }();
  }
}

// The sides and kinds the paths give, so a path that sends the wrong order fails above and here.
TEST(TradeConfirmMatchesVenue, PathsGiveTheirOrders) {
  struct Case {
    size_t path;
    tr::OrderSide side;
    tr::OrderKind kind;
    std::optional<double> price;
    tr::TimeInForce tif;
  };
  using S = tr::OrderSide;
  using K = tr::OrderKind;
  const auto gtc = tr::TimeInForce::Gtc, ioc = tr::TimeInForce::Ioc;
  const Case cases[] = {
      {0, S::Buy, K::Market, std::nullopt, ioc},  {1, S::Sell, K::Market, std::nullopt, ioc},
      {2, S::Buy, K::Limit, 100.0, gtc},          {3, S::Sell, K::Limit, 99.49, gtc},
      {4, S::Buy, K::Limit, 99.49, gtc},          {5, S::Sell, K::Limit, 100.0, gtc},
      {6, S::Buy, K::Limit, 99.5, gtc},           {7, S::Sell, K::Limit, 99.5, gtc},
      {8, S::Buy, K::Market, std::nullopt, ioc},  {9, S::Sell, K::Market, std::nullopt, ioc},
      {10, S::Buy, K::Limit, 99.49, gtc},         {11, S::Sell, K::Limit, 100.0, gtc},
      {12, S::Sell, K::Market, std::nullopt, ioc}, {13, S::Sell, K::Market, std::nullopt, ioc},
      {15, S::Sell, K::Limit, 99.95, gtc},  // inside the spread, above the last print
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kPaths[c.path].name);
    TradeEntryFixture f(Leg::Recording);
    f.input().volume_text = "2";
    f.input().price_text = "99.5";
    kPaths[c.path].setup(f);
    kPaths[c.path].act(f);
    ASSERT_TRUE(f.app->trading_ui.pending_order);
    const auto& r = std::get<kt::order_actions::Place>(f.app->trading_ui.pending_order->action).request;
    EXPECT_EQ(r.side, c.side);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.price, c.price);
    EXPECT_EQ(r.tif, c.tif);
    EXPECT_EQ(r.symbol, "TEST");
  }
}

TEST(TradeConfirmMatchesVenue, NothingReachesTheVenueAfterCancelCloseOrReplacement) {
  for (Leg leg : {Leg::Demo, Leg::Recording, Leg::Quik}) {
    SCOPED_TRACE(leg_name(leg));
    TradeEntryFixture f(leg);
    f.input().volume_text = "2";
    const float row = f.row_y(99.95);

    f.click(kDomX, row);
    ASSERT_TRUE(f.app->trading_ui.pending_order);
    trade_form_cancel(*f.app, f.app->trading_ui);
    trade_form_confirm(*f.app, f.app->trading_ui);
    EXPECT_TRUE(f.placed().empty()) << "cancelled";

    f.click(kDomX, row);
    ASSERT_TRUE(f.app->trading_ui.pending_order);
    forget_panel_state(*f.app, f.app->trading_ui.confirm_panel);  // the form's window went
    trade_form_confirm(*f.app, f.app->trading_ui);
    EXPECT_TRUE(f.placed().empty()) << "closed";

    // A second order replaces the first: only the one shown last goes.
    f.click(kDomX, row);
    f.input().volume_text = "3";
    f.app->now_unix_secs += 1;
    f.click(kDomX, f.row_y(99.90));
    ASSERT_TRUE(f.app->trading_ui.pending_order);
    EXPECT_TRUE(f.placed().empty());
    trade_form_confirm(*f.app, f.app->trading_ui);
    const auto placed = f.placed();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].quantity, 3);
    EXPECT_EQ(placed[0].price, 99.90);
  }
}

// Binance gets the quantity written with the instrument's decimals (BTC-like: 3, step 0.001).
// Off the step the order is refused before the form opens, naming the step, and nothing goes
// out; on it, the real venue's request as the loopback exchange received it carries the
// number the form's line shows.
TEST(TradeConfirmMatchesVenue, BinanceQuantityOffTheStepIsRefusedAndTheRestIsSentAsShown) {
  LoopbackFutures exchange(korvid::test::FakeResponse::json(R"({"orderId":1,"status":"NEW"})"));
  korvid::test::FakeHttpServer& rest = exchange.rest;
  const auto sent = [&] { return rest.count("POST", "/fapi/v1/order"); };
  const auto wait_sent = [&](size_t n) {
    for (int i = 0; i < 5000 && sent() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sent() >= n;
  };
  struct Case {
    const char* typed;
    size_t path;  // into kPaths
    const char* refusal;
  };
  const Case cases[] = {
      {"0.0015", 0, "объём не кратен шагу объёма 0.001"},
      {"0.0015", 15, "объём не кратен шагу объёма 0.001"},
      {"0.0001", 0, "объём не кратен шагу объёма 0.001"},
      {"0.002", 0, nullptr},
      {"0.002", 15, nullptr},
      {"1", 0, nullptr},
      {"0.3", 15, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.typed, kPaths[c.path].name));
    TradeEntryFixture f(Leg::Recording);
    f.st().start_binance = kt::binance_venue_starter();
    core::market_store_find(*f.app->handles.market_store->write(), core::MarketSource::BinanceFutures, "TEST")
        ->qty_decimals = 3;
    f.input().volume_text = c.typed;
    const size_t before = sent();
    kPaths[c.path].act(f);
    if (c.refusal) {
      EXPECT_FALSE(f.app->trading_ui.pending_order);
      EXPECT_EQ(f.input().status, c.refusal);
      EXPECT_FALSE(trade_confirm_panel_find(*f.app)) << "no form opened";
      EXPECT_EQ(sent(), before);
      continue;
    }
    ASSERT_TRUE(f.app->trading_ui.pending_order) << f.input().status;
    const std::string line = f.app->trading_ui.pending_order->title;
    trade_form_confirm(*f.app, f.app->trading_ui);
    ASSERT_TRUE(wait_sent(before + 1)) << [&] {
      std::string all;
      for (const auto& r : rest.requests()) all += r.method + " " + r.path + "?" + r.query + "\n";
      return all;
    }();
    const auto requests = rest.requests();
    auto order = std::find_if(requests.rbegin(), requests.rend(),
                              [](const auto& r) { return r.method == "POST" && r.path == "/fapi/v1/order"; });
    ASSERT_NE(order, requests.rend());
    const std::optional<std::string> quantity = order->param("quantity");
    ASSERT_TRUE(quantity);
    // The line reads "Купить 0.002 TEST …": its second word is the quantity shown.
    const size_t a = line.find(' ') + 1;
    EXPECT_EQ(texts::trim_decimal_zeros(*quantity), line.substr(a, line.find(' ', a) - a)) << line;
    EXPECT_EQ(quantity->size() - quantity->find('.'), 4u) << "three decimals: " << *quantity;
  }
}

}  // namespace
}  // namespace korvid::ui::app
