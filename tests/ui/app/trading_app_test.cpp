// The trading core inside the App: the confirmation form's life (one-click, form, replace,
// confirm, cancel, lock), the trading panel's presses on its own layout, and the roll's
// trading slots carrying QUIK replies from the core loop's feedback list into the book.
#include <gtest/gtest.h>

#include "fixture.h"
#include "korvid/ui/app/trading_app.h"
#include "korvid/ui/panels/trading/layout.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvid::ui::app {
namespace {

namespace tr = core::trading;
namespace kt = ui::trading;
namespace tl = ui::panels::trading;
using model::PanelKind;
using testing::Fixture;
using testing::panel;
using testing::window_of;
using testing::workspace_of;

// Connection ids, matched by AccountRef and by the entries in trading_settings().
constexpr uint64_t kDemo = 1, kQuik = 2;
constexpr uint64_t kPanel = 1;
// press() builds its layout from this rectangle and passes the same one to the handler; with two
// different rectangles the computed centre would miss its target.
const render::Rect kContent{0, 0, 504, 700};

// Demo is the active connection in every test; a QUIK test reaches its connection through the
// panel's account. The QUIK account has id 1, which AccountRef{connection, 1} refers to, and the
// code "ACC", which the roll test puts into its request.
settings::Settings trading_settings(settings::ConfirmMode mode) {
  settings::Settings s = settings::settings_default();
  auto demo = settings::default_connection_entry(settings::ConnectionKind::Demo, settings::ConnectionMarket::Futures);
  demo.id = kDemo;
  auto quik = settings::default_connection_entry(settings::ConnectionKind::Quik, settings::ConnectionMarket::Futures);
  quik.id = kQuik;
  quik.accounts = {settings::Account{1, "Основной", "ACC", "RUB", "F1", {}}};
  s.connection.items = {demo, quik};
  s.connection.active = 0;
  s.trading.confirm = mode;
  return s;
}

// One window with one panel, so a window count of 2 in the tests means that the confirmation form
// is open.
model::Workspace trading_workspace(uint64_t connection = kDemo, std::string symbol = "TEST") {
  auto p = panel(kPanel, PanelKind::Trading, symbol);
  p.account = settings::AccountRef{connection, 1};
  return workspace_of({window_of({std::move(p)})});
}

// An app with known prices in both markets and the trading panel on one of them. The symbol
// follows the connection: SiH6 for QUIK, TEST otherwise. The mode decides whether an order waits
// in the form or goes out at once.
struct TradingFixture : Fixture {
  korvid::testing::TempDir journal_dir;
  explicit TradingFixture(settings::ConfirmMode mode = settings::ConfirmMode::Always, uint64_t connection = kDemo)
      : Fixture(trading_workspace(connection, connection == kQuik ? "SiH6" : "TEST"), trading_settings(mode)) {
    // A fixed time, so the results do not depend on when the tests run.
    app->now_unix_secs = 1767225600;
    // The journal goes to a directory of the test's own.
    st().journal = std::make_shared<tr::TradeJournal>(journal_dir.path());
    // The book keeps its own pointer to the journal, so replacing only the state's would leave the
    // book with the previous one.
    st().book.journal = st().journal;
    auto w = app->handles.market_store->write();
    const std::pair<core::MarketSource, std::string> markets[] = {{core::MarketSource::BinanceFutures, "TEST"},
                                                                  {core::MarketSource::Quik, "SiH6"}};
    for (const auto& [src, sym] : markets) {
      auto& m = core::market_store_entry(*w, src, sym, "");
      m.tick_size = 0.05;
      m.price_precision = 2;
      m.class_code = sym == "SiH6" ? "SPBFUT" : "";
      // Best bid 99.95 and best ask 100, with the last print below at 100.05. The three differ, so
      // a price in a test shows which source it came from.
      core::book_replace_sides(m.partial_book, {{99.95, 10}}, {{100, 10}}, 1);
      core::print_ring_push(m.prints, core::TradePrint{1, 100.05, 1, 1}, 0);
    }
  }
  // st() and input() return references to the app's live state, so the tests use them to prepare a
  // case as well as to read the outcome.
  kt::TradingState& st() { return *app->trading_ui.state; }
  TradingPanelInput& input() { return trading_panel_input(*app, kPanel); }
  size_t windows() { return app->handles.workspace->read()->windows.size(); }
  // The side is left at the request's default, which is a buy, as the form's title "Купить" shows.
  // The context is dereferenced unchecked, so the demo account has to resolve.
  tr::OrderRequest market_buy(double qty = 1) {
    auto ctx = kt::trading_resolve_context(st(), settings::AccountRef{kDemo, 1}, "TEST");
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = kDemo;
    r.symbol = "TEST";
    r.quantity = qty;
    r.tif = tr::TimeInForce::Ioc;
    return r;
  }
  // Presses the centre of a layout element.
  bool press(const tl::Rect& (*pick)(const tl::TradingPanelLayout&)) {
    // Taken on every press, because the layout depends on the number of orders: order_rows[0] can
    // be pressed only once an order is in the book. The result tells whether the panel took the
    // press.
    auto snap = app_panel_trading_snapshot(*app, kPanel);
    auto l = tl::trading_panel_layout(kContent, tl::trading_panel_metrics({}, kContent.w), snap.order_count);
    const tl::Rect& r = pick(*l);
    return trading_panel_press(*app, kPanel, kContent, r.x + r.w / 2, r.y + r.h / 2);
  }
};

#define AT(field) [](const tl::TradingPanelLayout& l) -> const tl::Rect& { return l.field; }

TEST(TradeConfirm, OneClickSubmitsAtOnce) {
  TradingFixture f(settings::ConfirmMode::OneClick);
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{f.market_buy()});
  EXPECT_EQ(f.windows(), 1u);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  // Orders are numbered from 1 in a fresh book, so the first one sent is looked up as 1
  // throughout.
  EXPECT_TRUE(tr::book_find_order(f.st().book, 1));
  EXPECT_EQ(f.input().status, "Заявка 1 отправлена");
}

TEST(TradeConfirm, FormWaitsIsReplacedAndSendsOnlyTheLastOrder) {
  korvid::testing::LogCapture logs;
  TradingFixture f;
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{f.market_buy(1)});
  ASSERT_TRUE(f.app->trading_ui.pending_order);
  EXPECT_EQ(f.windows(), 2u);
  // The form is a panel in a window of its own; this id leads to it in the workspace and appears
  // in the log line.
  const uint64_t form = f.app->trading_ui.confirm_panel;
  EXPECT_TRUE(logs.contains("trade confirm: window opened (panel " + std::to_string(form) + ")"));
  {
    auto ws = f.app->handles.workspace->read();
    EXPECT_EQ(ws->windows.back().name, "Подтверждение заявки");
    EXPECT_EQ(model::workspace_panel(*ws, form)->kind, PanelKind::OrderConfirm);
  }
  EXPECT_EQ(f.app->trading_ui.pending_order->title, "Купить 1 TEST по рынку");
  // Opened again without cancelling. The waiting order is replaced rather than queued, so the
  // quantity found after confirming is 2 and the book holds one order.
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{f.market_buy(2)});
  EXPECT_EQ(f.app->trading_ui.pending_order->title, "Купить 2 TEST по рынку");
  EXPECT_TRUE(f.st().book.orders.empty());  // nothing sent while it waits
  trade_form_confirm(*f.app);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  ASSERT_EQ(f.st().book.orders.size(), 1u);
  EXPECT_EQ(tr::book_find_order(f.st().book, 1)->quantity, 2);
  EXPECT_EQ(f.input().status, "Заявка 1 отправлена");
  trade_form_confirm(*f.app);  // nothing pending: nothing more
  EXPECT_EQ(f.st().book.orders.size(), 1u);
}

// One fixture runs through all three cases, so the empty book checked after the second also proves
// that the cancelled order was not sent.
TEST(TradeConfirm, CancelLockAndClosedFormSendNothing) {
  TradingFixture f;
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{f.market_buy()});
  trade_form_cancel(*f.app);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  EXPECT_EQ(f.input().status, "");

  // The form's panel went (its window closed): the order goes with it.
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{f.market_buy()});
  forget_panel_state(*f.app, f.app->trading_ui.confirm_panel);
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  // With the form gone, a late confirmation finds nothing pending and must leave the book empty.
  trade_form_confirm(*f.app);
  EXPECT_TRUE(f.st().book.orders.empty());

  // The lock is applied when the order is opened, so no form appears and the status gives the
  // reason.
  f.input().locked = true;
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{f.market_buy()});
  EXPECT_FALSE(f.app->trading_ui.pending_order);
  EXPECT_EQ(f.input().status, "Замок включён");
}

TEST(TradingPanelPress, FieldsSteppersAndSettings) {
  TradingFixture f;
  EXPECT_FALSE(f.press(AT(title)));  // not a target: not even the active panel changes
  EXPECT_FALSE(f.app->trading_ui.active_trading_panel);

  EXPECT_TRUE(f.press(AT(volume_minus)));
  EXPECT_EQ(f.input().volume_text, "0");
  EXPECT_EQ(f.app->trading_ui.active_trading_panel, kPanel);
  // The stepped volume goes to two places: the field's text and the settings, where it is kept as
  // a number under the symbol.
  f.input().volume_text = "2";
  f.press(AT(volume_plus));
  EXPECT_EQ(f.input().volume_text, "3");
  EXPECT_EQ(f.app->handles.settings->read()->trading.volumes.at("TEST"), 3);

  f.press(AT(price_plus));  // from the last print 100.05, tick 0.05
  EXPECT_EQ(f.input().price_text, "100.1");
  // 100.07 lies between the ticks 100.05 and 100.1. One step down gives 100, so the result is back
  // on the 0.05 grid and not 100.02.
  f.input().price_text = "100.07";
  f.press(AT(price_minus));
  EXPECT_EQ(f.input().price_text, "100");

  // Each press moves to the next value, and the choice is kept in the panel's workspace settings.
  // The read handle lives for one pass only, so it is released before the next press changes the
  // panel.
  for (auto want : {tr::TimeInForce::Ioc, tr::TimeInForce::Day, tr::TimeInForce::Gtc}) {
    f.press(AT(tif_button));
    auto ws = f.app->handles.workspace->read();
    EXPECT_EQ(model::workspace_panel(*ws, kPanel)->trading_settings->tif, want);
  }
  f.press(AT(lock_button));
  EXPECT_EQ(f.input().status, "Замок включён");
  // The same text is also the refusal when an order is opened under the lock; here it reports a
  // successful switch, hence status_ok.
  EXPECT_TRUE(f.input().status_ok);
  f.press(AT(lock_button));
  EXPECT_EQ(f.input().status, "Замок снят");
  f.press(AT(confirm_mode_button));
  EXPECT_EQ(f.app->handles.settings->read()->trading.confirm, settings::ConfirmMode::OneClick);
}

TEST(TradingPanelPress, OrderButtonsAndTheSelection) {
  TradingFixture f(settings::ConfirmMode::OneClick);
  // The checks run in order: the volume is asked for first, even for a market order, and the price
  // only once a volume is there and the button needs one.
  f.press(AT(order_buttons[0][0]));
  EXPECT_EQ(f.input().status, "Укажите объём");
  f.input().volume_text = "1";
  f.press(AT(order_buttons[3][1]));
  EXPECT_EQ(f.input().status, "Укажите цену");
  // Limit at the own quote, buy: the best bid, written into the price field.
  f.press(AT(order_buttons[2][0]));
  EXPECT_EQ(f.input().price_text, "99.95");
  ASSERT_TRUE(tr::book_find_order(f.st().book, 1));
  EXPECT_EQ(tr::book_find_order(f.st().book, 1)->price, 99.95);

  f.press(AT(cancel_selected));
  EXPECT_EQ(f.input().status, "Заявка не выбрана");
  // Pressing a row selects its order by storing the id in pending_modify, and cancel_selected acts
  // on that id.
  ASSERT_TRUE(f.press(AT(order_rows[0])));
  EXPECT_EQ(f.st().pending_modify, 1u);
  f.press(AT(cancel_selected));
  EXPECT_EQ(f.input().status, "Отмена заявки 1 отправлена");
}

TEST(TradingPanelPress, ModifyNeedsALimitOrder) {
  TradingFixture f(settings::ConfirmMode::OneClick);
  f.input().volume_text = "1";
  f.input().price_text = "99";
  f.st().demo.refresh_settings(0, 0);
  // A stop order rests on the demo venue and is not a limit.
  auto r = f.market_buy();
  r.kind = tr::OrderKind::StopMarket;
  // The buy stop is above the ask of 100 and the last print of 100.05, so it is not triggered and
  // the order stays in the book.
  r.stop = 105;
  r.tif = tr::TimeInForce::Gtc;
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{r});
  ASSERT_TRUE(tr::book_find_order(f.st().book, 1));
  // Selected directly instead of by pressing its row, which also allows an id that is not in the
  // book below.
  f.st().pending_modify = 1;
  f.press(AT(modify_selected));
  EXPECT_EQ(f.input().status, "Изменить можно только лимитную заявку");
  // Cleared so that the empty status expected below shows that the second press wrote nothing; the
  // earlier text would otherwise still be there.
  f.input().status.clear();
  f.st().pending_modify = 77;  // gone from the book: no text at all
  f.press(AT(modify_selected));
  EXPECT_EQ(f.input().status, "");
}

TEST(RollTrading, QuikRepliesFromTheCoreLoopReachTheBook) {
  TradingFixture f(settings::ConfirmMode::OneClick, kQuik);
  // The list the core loop fills and the roll drains; the test takes the core loop's place and
  // offers the entries itself.
  f.app->handles.order_feedback = std::make_shared<korvid::app::SharedOrderFeedback>();
  tr::OrderRequest r;
  r.account = "ACC";
  r.connection_id = kQuik;
  r.symbol = "SiH6";
  r.quantity = 1;
  r.kind = tr::OrderKind::Limit;
  r.price = 100;
  trade_confirm_open(*f.app, kPanel, kt::order_actions::Place{r});
  ASSERT_EQ(f.sent().size(), 1u);  // the "N" line went to the connection's adapter
  ASSERT_TRUE(tr::book_find_order(f.st().book, 1));
  {
    std::lock_guard lock(f.app->handles.order_feedback->mutex);
    auto& l = f.app->handles.order_feedback->list;
    l.offer(korvid::app::FeedbackReply{555, "1", "", "", 0, 0, 0, 9});  // another connection's bridge
    // The reply ties order 1 to the venue's number 555. The state after it carries 555 too, so it
    // is offered second.
    l.offer(korvid::app::FeedbackReply{555, "1", "", "", 0, 0, 0, kQuik});
    l.offer(korvid::app::FeedbackState{true, 100, "ACTIVE", false, 0, 555, 0, 1, 0, kQuik});
  }
  // The lock above ends with its block, so the list's mutex is free again when the drain starts.
  EXPECT_TRUE(drain_quik_exec_reports(*f.app));
  const tr::Order* o = tr::book_find_order(f.st().book, 1);
  EXPECT_EQ(o->venue_order_id, "555");
  EXPECT_EQ(o->filled, 1);
  // The drain empties the whole list, including the entry of connection 9, so nothing is left to
  // be read again on the next roll.
  EXPECT_TRUE(f.app->handles.order_feedback->list.entries.empty());
}

}  // namespace
}  // namespace korvid::ui::app
