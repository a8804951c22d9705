// Trade entry's own rules through the window-event router: the DOM row press (price copy,
// limit side, another instrument, no trading panel), order bands (pick, move, cancel), the
// hotkeys' target panel, and the clear bar with its two hotkeys.
#include <gtest/gtest.h>

#include "trade_entry_fixture.h"
#include "korvid/ui/panels/dom/clear_press.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/panels/dom/clear_bar.h"
#include "korvid/core/price.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;
using namespace panels::dom;

using namespace testing;
using settings::ClickTradesMode;
using settings::ConfirmMode;

constexpr float kEntryDomX = 150;

void set_settings(TradeEntryFixture& f, const std::function<void(settings::Settings&)>& edit) {
  edit(*f.app->handles.settings->write());
  f.draw_dom();
}

uint32_t resting_limit(TradeEntryFixture& f, double price, tr::OrderKind kind = tr::OrderKind::Limit) {
  tr::OrderRequest r = f.buy_request(2);
  r.kind = kind;
  (kind == tr::OrderKind::Limit ? r.price : r.stop) = price;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  f.draw_dom();
  return static_cast<uint32_t>(f.placed().size());
}

const kt::order_actions::Place* pending_place(TradeEntryFixture& f) {
  if (!f.app->trading_ui.pending_order) return nullptr;
  return std::get_if<kt::order_actions::Place>(&f.app->trading_ui.pending_order->action);
}

TEST(DomRowOrderClick, PlaceLimitTakesItsSideFromTheBook) {
  struct Case {
    double price;
    tr::OrderSide side;
  };
  const Case cases[] = {
      {100.0, tr::OrderSide::Sell},   // at the best ask
      {99.95, tr::OrderSide::Sell},   // inside the spread, above the last print
      {99.90, tr::OrderSide::Buy},    // inside the spread, at the last print
      {99.85, tr::OrderSide::Buy},    // inside the spread, below the last print
      {100.05, tr::OrderSide::Sell},  // above the ask
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    TradeEntryFixture f(Leg::Recording);
    f.input().volume_text = "2";
    f.click(kEntryDomX, f.row_y(c.price));
    const auto* p = pending_place(f);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->request.side, c.side);
    EXPECT_EQ(p->request.price, c.price);
    EXPECT_EQ(p->request.kind, tr::OrderKind::Limit);
    EXPECT_EQ(p->request.quantity, 2);
    EXPECT_EQ(f.app->trading_ui.pending_order->origin_panel, kTrade);
    EXPECT_EQ(f.app->trading_ui.active_trading_panel, kTrade);
  }
}

TEST(DomRowOrderClick, SetPriceCopiesThePriceAndRefusalsPlaceNothing) {
  TradeEntryFixture f(Leg::Recording, ConfirmMode::OneClick, ClickTradesMode::SetPrice);
  f.click(kEntryDomX, f.row_y(99.9));
  EXPECT_EQ(f.input().price_text, "99.9");
  EXPECT_EQ(f.input().status, "Цена из стакана: 99.9");
  EXPECT_TRUE(f.input().status_ok);
  EXPECT_TRUE(f.placed().empty());

  set_settings(f, [](settings::Settings& s) { s.dom.click_trades = ClickTradesMode::PlaceLimit; });
  f.click(kEntryDomX, f.row_y(99.95));
  EXPECT_EQ(f.input().status, "Укажите объём");
  EXPECT_FALSE(f.input().status_ok);
  EXPECT_TRUE(f.placed().empty());

  // One-click: the row's order goes at once.
  f.input().volume_text = "1";
  f.click(kEntryDomX, f.row_y(99.95));
  ASSERT_EQ(f.placed().size(), 1u);
  EXPECT_EQ(f.placed()[0].price, 99.95);
}

TEST(DomRowOrderClick, ATradingPanelOnAnotherInstrumentGetsANoticeAndNoOrder) {
  for (auto mode : {ClickTradesMode::PlaceLimit, ClickTradesMode::SetPrice}) {
    TradeEntryFixture f(Leg::Recording, ConfirmMode::OneClick, mode);
    {
      auto ws = f.app->handles.workspace->write();
      model::workspace_panel(*ws, kTrade)->symbol = "OTHER";
    }
    f.input().volume_text = "1";
    f.input().price_text = "5";
    f.click(kEntryDomX, f.row_y(99.95));
    EXPECT_EQ(f.input().status, "Другой инструмент в стакане: TEST");
    EXPECT_FALSE(f.input().status_ok);
    EXPECT_EQ(f.input().price_text, "5") << "the other instrument's price field keeps its price";
    EXPECT_TRUE(f.placed().empty());
    EXPECT_FALSE(f.app->trading_ui.pending_order);
  }
}

TEST(DomRowOrderClick, NoTradingPanelLogsAndOffLetsThePressThrough) {
  korvid::testing::LogCapture logs;
  TradeEntryFixture f(Leg::Recording);
  forget_panel_state(*f.app, kTrade);
  {
    auto ws = f.app->handles.workspace->write();
    ws->windows[0].panels.erase(kTrade);
  }
  const auto hit = f.dom();
  const float y = f.row_y(99.95);
  EXPECT_TRUE(dom_row_order_click(*f.app, f.app->dom_views, f.app->trading_ui, f.os(), kEntryDomX, y, kOs));
  EXPECT_TRUE(logs.contains("ladder link: no trade panel for the click at 1"));

  // Off: the press on a row is taken with a notice saying why nothing traded.
  set_settings(f, [](settings::Settings& s) { s.dom.click_trades = ClickTradesMode::Off; });
  EXPECT_TRUE(dom_row_order_click(*f.app, f.app->dom_views, f.app->trading_ui, f.os(), kEntryDomX, y, kOs));
  ASSERT_TRUE(f.app->notice);
  EXPECT_EQ(f.app->notice->title, "Клик по стакану: торговля кликом выключена");
  // The clear bar strip gives no row price.
  EXPECT_FALSE(dom_row_price_at_point(*f.app, f.app->dom_views, hit, kEntryDomX, hit.body.y + hit.body.h - 8));
}

TEST(DomOrderBands, PickMoveAndCancel) {
  TradeEntryFixture f(Leg::Recording);
  const uint32_t id = resting_limit(f, 99.9);
  EXPECT_EQ(f.recorder->placed.size(), 1u);

  // A press on the band picks it, a second one releases it.
  f.click(kEntryDomX, f.row_y(99.9));
  EXPECT_EQ(f.st().pending_modify, id);
  f.click(kEntryDomX, f.row_y(99.9));
  EXPECT_FALSE(f.st().pending_modify);

  // With the bands hidden a picked order neither moves nor loses its pick.
  f.st().pending_modify = id;
  set_settings(f, [](settings::Settings& s) { s.dom.show_order_bands = false; });
  f.click(kEntryDomX, f.row_y(99.85));
  EXPECT_EQ(f.st().pending_modify, id);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  set_settings(f, [](settings::Settings& s) { s.dom.show_order_bands = true; });

  // A row press moves it: the modify waits in the form, the pick is gone.
  f.click(kEntryDomX, f.row_y(99.85));
  EXPECT_FALSE(f.st().pending_modify);
  ASSERT_TRUE(f.app->trading_ui.pending_order);
  const auto* m = std::get_if<kt::order_actions::Modify>(&f.app->trading_ui.pending_order->action);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->local_id, id);
  EXPECT_EQ(m->price, 99.85);
  EXPECT_EQ(m->quantity, 2);
  trade_form_cancel(*f.app, f.app->trading_ui);

  // The secondary button cancels at once, form or not.
  f.st().pending_modify = id;
  f.click(kEntryDomX, f.row_y(99.9), 3);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  ASSERT_EQ(f.recorder->cancelled.size(), 1u);
  EXPECT_EQ(f.recorder->cancelled[0].local_id, id);
  EXPECT_FALSE(f.st().pending_modify);
}

// A book 400 levels deep on each side and a resting buy 349 ticks under the best bid: the wheel
// takes the ladder down to it through the window-event router, every row in view is a built
// row holding the book's level, and the order's band is drawn there and can be picked.
TEST(DomLadder, TheWheelReachesEveryLevelOfADeepBook) {
  TradeEntryFixture f(Leg::Demo);
  const auto cents = [](double p) { return static_cast<int64_t>(std::llround(p * 100)); };
  {
    auto w = f.app->handles.market_store->write();
    auto& m = *core::market_store_find(*w, core::MarketSource::BinanceFutures, "TEST");
    std::vector<core::DepthLevel> bids, asks;
    for (int i = 0; i < 400; ++i) {
      bids.push_back({(9999 - i) / 100.0, static_cast<uint32_t>(1 + i % 7)});
      asks.push_back({(10000 + i) / 100.0, static_cast<uint32_t>(1 + i % 5)});
    }
    core::book_replace_sides(m.partial_book, bids, asks, 2);
    m.revision += 1;
  }
  const double deep = 96.50;
  const uint32_t id = resting_limit(f, deep);
  ASSERT_TRUE(tr::book_find_order(f.st().book, id));
  // Every row in view: built, and holding the book's bid where the book has one.
  const auto view_checked = [&]() -> bool {
    const core::PriceLevelRows* rows = panels::dom::dom_rows_drawn(f.app->dom_views, kDom);
    if (!rows) return false;
    const panels::common::DomLadderLayout l = f.ladder();
    EXPECT_LE(l.end, rows->rows.size());
    EXPECT_GT(l.end, l.first);
    bool deep_in_view = false;
    for (uint64_t k = l.first; k < l.end && k < rows->rows.size(); ++k) {
      const int64_t c = cents(rows->rows[k].price);
      if (c <= 9999 && c > 9999 - 400) {
        EXPECT_GT(rows->rows[k].bid_qty, 0u) << rows->rows[k].price;
      }
      deep_in_view |= c == cents(deep);
    }
    return deep_in_view;
  };
  EXPECT_FALSE(view_checked());
  f.move_to(kEntryDomX, 300);
  bool reached = false;
  for (int notch = 0; notch < 200 && !reached; ++notch) {
    WindowEvent ev;
    ev.kind = WindowEvent::Kind::Wheel;
    ev.wheel.y = -3;  // towards the user: lower prices
    window_event(*f.app, kOs, ev);
    f.draw_dom();
    reached = view_checked();
  }
  ASSERT_TRUE(reached) << "the ladder never showed " << deep;
  // The order's band is on its row: a press there picks it.
  f.click(kEntryDomX, f.row_y(deep));
  EXPECT_EQ(f.st().pending_modify, id);
}

TEST(DomOrderBands, BandLabelsUseTheTradingTexts) {
  TradeEntryFixture f(Leg::Recording);
  resting_limit(f, 99.9);
  const panels::common::TradingView v = dom_trading_view(*f.app, f.app->trading_ui, kDom);
  ASSERT_EQ(v.orders.size(), 1u);
  EXPECT_EQ(v.pnl_text, std::nullopt);  // flat: the clear bar shows no PnL
  auto bands = dom_order_bands_at(*f.app, f.app->dom_views, f.app->trading_ui, f.dom());
  ASSERT_TRUE(bands);
  ASSERT_EQ(bands->bands.size(), 1u);
  EXPECT_EQ(bands->bands[0].label, "2");
  EXPECT_EQ(v.label(panels::common::BandKind::StopLoss, 2.5, 1, 0, 1), "SL 2.5");
  EXPECT_EQ(v.label(panels::common::BandKind::Position, 3, 0, 5, 0), "3 · +5.00");
}

TEST(OrderModify, ChecksTheOrderAndDropsThePick) {
  TradeEntryFixture f(Leg::Recording);
  const uint32_t stop = resting_limit(f, 99.0, tr::OrderKind::StopMarket);
  const uint32_t limit = resting_limit(f, 99.9);

  f.st().pending_modify = 77;
  EXPECT_FALSE(dom_move_picked_order(*f.app, f.app->trading_ui, kDom, "TEST", 77, 99.8)) << "no such order";
  EXPECT_EQ(f.st().pending_modify, 77u);

  struct Case {
    uint32_t id;
    double price;
    const char* notice;
  };
  const Case cases[] = {
      {stop, 99.8, "Изменить можно только лимитную заявку"},
      {limit, 0, "Укажите цену"},
      {limit, std::nan(""), "Укажите цену"},
  };
  for (const Case& c : cases) {
    f.st().pending_modify = c.id;
    EXPECT_TRUE(dom_move_picked_order(*f.app, f.app->trading_ui, kDom, "TEST", c.id, c.price));
    EXPECT_FALSE(f.st().pending_modify);
    EXPECT_EQ(trading_panel_input(f.app->trading_ui, kDom).status, c.notice);
    EXPECT_FALSE(f.app->trading_ui.pending_order);
  }
}

TEST(TradingHotkeys, TargetPanelAndSilentEnds) {
  TradeEntryFixture f(Leg::Recording);
  f.move_to(kEntryDomX, 300);
  f.key("KeyW", "w");
  EXPECT_EQ(f.input().status, "Укажите объём");

  f.input().volume_text = "1";
  f.key("KeyW", "w", 0, true);  // an auto-repeat starts nothing
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  f.key("Space", " ", 0, true);
  EXPECT_FALSE(f.app->trading_ui.pending_order);

  f.key("KeyW", "w");
  ASSERT_TRUE(pending_place(f));
  EXPECT_EQ(f.app->trading_ui.pending_order->origin_panel, kTrade);
  // While an order waits the hotkeys start nothing.
  const std::string title = f.app->trading_ui.pending_order->title;
  f.input().volume_text = "5";
  f.key("KeyS", "s");
  EXPECT_EQ(f.app->trading_ui.pending_order->title, title);
  trade_form_cancel(*f.app, f.app->trading_ui);

  // A locked target refuses the position keys.
  trading_panel_input(f.app->trading_ui, kDom).locked = true;
  f.key("KeyW", "w", kModControl);
  EXPECT_EQ(trading_panel_input(f.app->trading_ui, kDom).status, "Замок включён");
  EXPECT_FALSE(f.app->trading_ui.pending_order);

  // Two trading panels in the window and neither the focus panel: nothing happens.
  {
    auto ws = f.app->handles.workspace->write();
    auto p = panel(9, model::PanelKind::Trading, "TEST");
    p.account = settings::AccountRef{kRecConn, 1};
    model::panel_map_insert(ws->windows[0].panels, ws->windows[0].panel_id_hint, std::move(p));
  }
  f.input().status.clear();
  f.key("KeyW", "w");
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  EXPECT_EQ(f.input().status, "");
  f.app->trading_ui.active_trading_panel = kTrade;
  f.key("KeyW", "w");
  EXPECT_TRUE(f.app->trading_ui.pending_order);
}

// Columns Delta | Price | Bid | Note | Trades (periodic), the clear bar shown.
struct ClearBar : ::testing::Test, TradeEntryFixture {
  ClearBar() : TradeEntryFixture(Leg::Recording) {
    set_settings(*this, [](settings::Settings& s) {
      using K = settings::DomColumnKind;
      std::vector<settings::ColumnConfig> cols(5);
      cols[0].kind = K::Delta;
      cols[1].kind = K::Price;
      cols[2].kind = K::Bid;
      cols[3].kind = K::Note;
      cols[4].kind = K::Trades;
      cols[4].period_sec = 60;
      for (auto& c : cols) c.width = 60;
      s.dom.columns = cols;
    });
    auto w = app->handles.market_store->write();
    auto& m = core::market_store_entry(*w, core::MarketSource::BinanceFutures, "TEST", "");
    core::level_map_set(m.traded_volumes, core::price_key(99.9), 4, 1);
  }
  float col_x(size_t i, float from_left = 8) { return ladder().xs[i] + from_left; }
  float bar_y() { return ladder().rows_bottom + 8; }
  panels::DomPanelData& data() { return app->dom_views[kDom].dom; }
};

TEST_F(ClearBar, ButtonsResetTheirColumns) {
  korvid::testing::LogCapture logs;
  EXPECT_FALSE(dom_clear_bar_click(*app, app->dom_views, os(), col_x(2), bar_y(), kOs)) << "no button under the Bid column";
  EXPECT_TRUE(dom_clear_bar_click(*app, app->dom_views, os(), col_x(1, 30), bar_y(), kOs)) << "the inert part of the Price bar";
  EXPECT_TRUE(data().column_clears.empty());

  EXPECT_TRUE(dom_clear_bar_click(*app, app->dom_views, os(), col_x(0), bar_y(), kOs));
  ASSERT_EQ(data().column_clears.size(), 1u);
  EXPECT_EQ(data().column_clears.at(0).baseline.size(), 1u);
  EXPECT_TRUE(logs.contains("dom clear: panel=1 col=0 Delta symbol=TEST keys=1 ok=true"));

  // "R": every accumulating column, the periodic one with an empty baseline.
  data().column_clears.clear();
  EXPECT_TRUE(dom_clear_bar_click(*app, app->dom_views, os(), col_x(1, 2), bar_y(), kOs));
  EXPECT_EQ(data().column_clears.size(), 2u);
  EXPECT_TRUE(data().column_clears.at(4).baseline.empty());
  EXPECT_TRUE(logs.contains("dom clear: panel=1 symbol=TEST keys=1 columns=5 ok=true"));

  // With the bar hidden the bottom of the ladder is not the bar's.
  set_settings(*this, [](settings::Settings& s) { s.dom.show_clear_bar = false; });
  EXPECT_FALSE(dom_clear_bar_click(*app, app->dom_views, os(), col_x(0), bar_y(), kOs));
}

TEST_F(ClearBar, HotkeysAndPeriodBaselines) {
  // The period column's bucket, as the tick keeps it.
  const panels::dom::ColBucketKey period{60, settings::DomColumnKind::Trades, false};
  app->dom_views[kDom].col_buckets[period].seed[1] = panels::dom::ColVolume{9, 9, 0};

  move_to(col_x(3), 300);  // Note: nothing to clear
  key("KeyX", "x");
  EXPECT_TRUE(data().column_clears.empty());

  move_to(col_x(4), 300);  // the periodic column: only its baseline is new
  key("KeyX", "x");
  EXPECT_TRUE(data().column_clears.empty());
  auto& bucket = app->dom_views[kDom].col_buckets[period];
  EXPECT_EQ(bucket.baseline.size(), 1u);
  EXPECT_EQ(bucket.baseline.at(core::price_key(99.9)).total, 4u);
  EXPECT_TRUE(bucket.seed.empty());

  move_to(col_x(1), 300);
  key("KeyR", "r");
  EXPECT_EQ(data().column_clears.size(), 2u);
}

}  // namespace
}  // namespace korvid::ui::app

namespace korvid::ui::app {
namespace {

using namespace trade_entry;
using namespace panels::dom;

using namespace testing;

// The left panel as a bubble DOM under the pointer; its own settings choose market or offset
// orders.
struct BubbleHotkeys : TradeEntryFixture {
  explicit BubbleHotkeys(bool market_buy, uint32_t throw_steps) : TradeEntryFixture(Leg::Recording) {
    {
      auto ws = app->handles.workspace->write();
      model::PanelState* p = model::workspace_panel(*ws, kDom);
      p->kind = model::PanelKind::BubbleDom;
      settings::BubbleDomPanelSettings b;
      b.bubble_dom.market_buy = market_buy;
      b.bubble_dom.order_throw_steps = throw_steps;
      p->bubble_dom_settings = b;
    }
    move_to(kDomXBubble, 300);
  }
  static constexpr float kDomXBubble = 150;
  void book(std::vector<core::DepthLevel> bids, std::vector<core::DepthLevel> asks) {
    auto w = app->handles.market_store->write();
    auto& m = core::market_store_entry(*w, core::MarketSource::BinanceFutures, "TEST", "");
    m.tick_size = 0.1;
    core::book_replace_sides(m.partial_book, bids, asks, 2);
  }
  const tr::OrderRequest* pending() {
    if (!app->trading_ui.pending_order) return nullptr;
    auto* p = std::get_if<kt::order_actions::Place>(&app->trading_ui.pending_order->action);
    return p ? &p->request : nullptr;
  }
};

TEST(BubbleDomHotkeys, MarketOrOffsetLimitAndTheBookSide) {
  {
    BubbleHotkeys f(false, 3);
    f.book({{99.5, 1}}, {{100.0, 1}});
    f.key("KeyW", "w");
    ASSERT_TRUE(f.pending());
    EXPECT_EQ(f.pending()->kind, tr::OrderKind::Limit);
    EXPECT_NEAR(*f.pending()->price, 100.3, 1e-9);
    EXPECT_EQ(f.pending()->tif, tr::TimeInForce::Gtc);
    EXPECT_EQ(f.app->trading_ui.pending_order->origin_panel, kDom);
  }
  {
    BubbleHotkeys f(false, 3);
    f.book({{99.5, 1}}, {});  // no ask: the offset has nothing to go through
    f.key("KeyW", "w");
    ASSERT_TRUE(f.pending());
    EXPECT_EQ(f.pending()->kind, tr::OrderKind::Market);
    EXPECT_EQ(f.pending()->tif, tr::TimeInForce::Ioc);
  }
  {
    BubbleHotkeys f(true, 0);
    f.book({}, {{100.0, 1}});
    f.key("KeyA", "a");  // buy at the bid, and there is none
    EXPECT_FALSE(f.pending());
    EXPECT_EQ(trading_panel_input(f.app->trading_ui, kDom).status, "Нет стакана для этой заявки");
    f.key("KeyD", "d");  // sell at the ask
    ASSERT_TRUE(f.pending());
    EXPECT_EQ(f.pending()->price, 100.0);
    EXPECT_EQ(f.pending()->side, tr::OrderSide::Sell);
    EXPECT_EQ(f.pending()->kind, tr::OrderKind::Limit);
  }
}

}  // namespace
}  // namespace korvid::ui::app
