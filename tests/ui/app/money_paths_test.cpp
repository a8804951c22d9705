// Where an order goes and what the screen says about it, on the paths the program runs: a
// ladder, bubble DOM or chart on one account beside a trading panel on another, the
// confirmation's venue line and real-account notice, a venue's refusal with its reason in the
// status line and the journal, QUIK's time in force, a stop's trigger in the order list, the
// journal's realised profit per lot and the click-trading notice's file.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "trade_entry_fixture.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/core/trading/journal_read.h"
#include "korvid/settings/files.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/dialogs/order_confirm/a11y.h"
#include "korvid/ui/dialogs/order_confirm/draw.h"
#include "korvid/ui/panels/trading/draw.h"
#include "korvid/ui/panels/trading/layout.h"
#include "korvid/ui/trade_entry/common.h"
#include "support/fake_binance.h"
#include "support/file_util.h"
#include "support/printers.h"
#include "support/scoped_env.h"

namespace korvid::ui::app::money_paths {
namespace {

using namespace testing;
namespace oc = ui::dialogs::order_confirm;

constexpr float kDomX = 150;

void set_panel(TradeEntryFixture& f, uint64_t id, const std::function<void(model::PanelState&)>& edit) {
  auto ws = f.app->handles.workspace->write();
  edit(*model::workspace_panel(*ws, id));
}

std::string connection_name(TradeEntryFixture& f, uint64_t conn) {
  for (const auto& c : f.app->handles.settings->read()->connection.items)
    if (c.id == conn) return c.name;
  return {};
}

std::optional<NoticeLines> notice(TradeEntryFixture& f) { return timed_notice_current(*f.app, *f.app); }

// A panel's body as the App draws it in `content`; its texts are in f.text's main queue.
void draw_body(TradeEntryFixture& f, const model::PanelState& panel, const render::Rect& content) {
  settings::Settings st = *f.app->handles.settings->read();
  PanelFrameContext ctx;
  ctx.settings = &st;
  ctx.ui_metrics = &f.app->ui_metrics;
  ctx.ui = f.app.get();
  render::DrawList main, overlay;
  f.text->queues.main.clear();
  room_binding(panel.kind).body(f.app.get(), PanelBody{panel, content, ctx, f.app->panel_views, main, *f.text, overlay});
}

// The open confirmation form as the App draws it in its default window.
void draw_form(TradeEntryFixture& f) {
  draw_body(f, model::PanelState::make(f.app->trading_ui.confirm_panel, model::PanelKind::OrderConfirm),
            {0, 0, 430, 340 - 22});
}

// ---- where an order goes ----

// The DOM shows another account than the trading panel it feeds: a press on its row and a
// trading key over it place nothing and say which two accounts differ.
TEST(MoneyPaths, ALadderOnAnotherAccountThanItsTradingPanelPlacesNothing) {
  struct Case {
    Leg trading;         // the trading panel's connection (and the fixture's venue)
    uint64_t dom_conn;   // the DOM's
  };
  // Each row in a body of its own: a failed ASSERT ends the row, and the other venues still run.
  for (const Case c : {Case{Leg::Recording, kDemoConn}, Case{Leg::Demo, kRecConn}, Case{Leg::Quik, kDemoConn}}) [&] {
    SCOPED_TRACE(fmt::format("trading on {}, DOM on connection {}", leg_name(c.trading), c.dom_conn));
    TradeEntryFixture f(c.trading);
    set_panel(f, kDom, [&](model::PanelState& p) { p.account = settings::AccountRef{c.dom_conn, 1}; });
    f.input().volume_text = "1";
    f.click(kDomX, f.row_y(99.95));
    EXPECT_FALSE(f.app->trading_ui.pending_order);
    EXPECT_TRUE(f.placed().empty());
    auto n = notice(f);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "Заявка не выставлена: у панелей разные счета");
    ASSERT_EQ(n->lines.size(), 2u);
    EXPECT_EQ(n->lines[0].rfind("Стакан: " + connection_name(f, c.dom_conn) + " · ", 0), 0u) << n->lines[0];
    EXPECT_EQ(n->lines[1].rfind("Трейдер: " + connection_name(f, leg_connection(c.trading)) + " · ", 0), 0u)
        << n->lines[1];

    // "W" over the ladder: the same refusal, nothing placed.
    f.app->notice.reset();
    f.move_to(kDomX, 300);
    f.key("KeyW", "w");
    EXPECT_FALSE(f.app->trading_ui.pending_order);
    EXPECT_TRUE(f.placed().empty());
    ASSERT_TRUE(notice(f));
    EXPECT_EQ(notice(f)->title, "Заявка не выставлена: у панелей разные счета");
  }();
  // The same account on both: the press opens the confirmation as before.
  TradeEntryFixture f(Leg::Recording);
  f.input().volume_text = "1";
  f.click(kDomX, f.row_y(99.95));
  EXPECT_TRUE(f.app->trading_ui.pending_order);
}

// A chart on the demo account beside a trading panel on Binance: a trading key over the chart
// places nothing. A bubble DOM trades its own account.
TEST(MoneyPaths, AChartFeedsNoOrderToAnotherAccountAndABubbleDomTradesItsOwn) {
  {
    TradeEntryFixture f(Leg::Recording);
    set_panel(f, kDom, [](model::PanelState& p) {
      p.kind = model::PanelKind::Chart;
      p.account = settings::AccountRef{kDemoConn, 1};
    });
    f.input().volume_text = "1";
    f.move_to(kDomX, 300);
    f.key("KeyW", "w");
    EXPECT_FALSE(f.app->trading_ui.pending_order);
    EXPECT_TRUE(f.placed().empty());
    ASSERT_TRUE(notice(f));
    EXPECT_EQ(notice(f)->lines.at(0).rfind("График: Демо (Sim) · ", 0), 0u) << notice(f)->lines.at(0);
  }
  TradeEntryFixture f(Leg::Recording);
  set_panel(f, kDom, [](model::PanelState& p) {
    p.kind = model::PanelKind::BubbleDom;
    p.account = settings::AccountRef{kDemoConn, 1};
  });
  f.move_to(kDomX, 300);
  f.key("KeyW", "w");
  ASSERT_TRUE(f.app->trading_ui.pending_order);
  const auto& r = std::get<kt::order_actions::Place>(f.app->trading_ui.pending_order->action).request;
  EXPECT_EQ(r.connection_id, kDemoConn);
  EXPECT_EQ(f.app->trading_ui.pending_order->venue_line.rfind("Куда: Демо (Sim) · ", 0), 0u);
}

// The confirmation names the connection and account of every order and, for real money, the
// notice; the drawn form shows the whole notice, wrapped, and every order line.
TEST(MoneyPaths, TheConfirmationSaysWhereTheOrderGoes) {
  struct Case {
    Leg leg;
    const char* venue;
    const char* notice;
  };
  const Case cases[] = {
      {Leg::Demo, "Куда: Демо (Sim) · Демо", oc::kDemoNotice},
      {Leg::Recording, "Куда: Binance фьючерсы · Фьючерсы",
       "РЕАЛЬНЫЙ СЧЁТ: заявка уйдёт на биржу, снимут с реального баланса"},
      {Leg::Quik, "Куда: {} · Основной (ACC)",
       "РЕАЛЬНЫЙ СЧЁТ: заявка уйдёт брокеру через QUIK и будет исполнена на бирже"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(leg_name(c.leg));
    TradeEntryFixture f(c.leg);
    f.input().volume_text = "1";
    f.click(kDomX, f.row_y(99.95));
    ASSERT_TRUE(f.app->trading_ui.pending_order) << f.input().status;
    const PendingOrder& p = *f.app->trading_ui.pending_order;
    EXPECT_EQ(p.venue_line, fmt::format(fmt::runtime(c.venue), connection_name(f, kQuikConn)));
    EXPECT_EQ(p.real_account_notice.value_or(oc::kDemoNotice), c.notice);

    draw_form(f);
    std::string drawn;
    bool venue_drawn = false;
    for (const auto& run : f.text->queues.main) {
      if (run.text == p.venue_line) venue_drawn = true;
      if (std::string(c.notice).find(run.text) != std::string::npos && run.text.size() > 8)
        drawn += (drawn.empty() ? "" : " ") + run.text;
    }
    EXPECT_TRUE(venue_drawn);
    EXPECT_EQ(drawn, c.notice) << "the notice is shown whole";
    ASSERT_TRUE(f.app->trading_ui.drawn);
    EXPECT_TRUE(f.app->trading_ui.drawn->whole) << "every line fits: the order can be confirmed";
  }
}

// ---- refusals with their reasons ----

std::vector<std::vector<std::string>> journal_rows(const std::filesystem::path& dir, std::string_view status) {
  std::vector<std::vector<std::string>> out;
  for (const auto& name : tr::journal_list_files(dir)) {
    std::ifstream in(dir / name);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::stringstream ss(line);
      std::string cell;
      while (std::getline(ss, cell, '\t')) f.push_back(cell);
      if (f.size() >= 15 && f[14] == status) out.push_back(std::move(f));
    }
  }
  return out;
}

// The exchange refuses a 64 USDT order: its reason is in the status line and in the note of
// the journal's REJECTED row (the real venue against the loopback exchange).
TEST(MoneyPaths, ABinanceRefusalShowsTheExchangesReason) {
  const std::string msg = "Order's notional must be no smaller than 100 (unless you choose reduce only).";
  LoopbackFutures exchange(korvid::test::FakeResponse::json(fmt::format(R"({{"code":-4164,"msg":"{}"}})", msg), 400));

  TradeEntryFixture f(Leg::Recording);
  f.st().start_binance = kt::binance_venue_starter();
  f.input().volume_text = "1";
  f.click(kDomX, f.row_y(99.95));
  ASSERT_TRUE(f.app->trading_ui.pending_order);
  trade_form_confirm(*f.app, f.app->trading_ui);
  for (int i = 0; i < 5000 && f.input().status.find("отклонена") == std::string::npos; ++i) {
    app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
    trade_entry_take_statuses(f.app->trading_ui);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(f.input().status.find("Заявка 1 отклонена: "), std::string::npos) << f.input().status;
  EXPECT_NE(f.input().status.find(msg), std::string::npos) << f.input().status;
  const auto rows = journal_rows(f.journal_dir.path(), "REJECTED");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].back().find(msg), std::string::npos) << rows[0].back();
}

// QUIK answers a transaction with a refusal: the broker's words reach the status line and the
// journal.
TEST(MoneyPaths, AQuikRefusalShowsTheBrokersReason) {
  TradeEntryFixture f(Leg::Quik, settings::ConfirmMode::OneClick);
  f.input().volume_text = "1";
  f.click(kDomX, f.row_y(99.95));
  ASSERT_EQ(f.placed().size(), 1u) << f.input().status;
  core::events::TransactionReply reply;
  reply.trans_ref = "1";
  reply.status = 4;
  reply.message = "Недостаточно средств для заявки";
  reply.adapter_id = kQuikConn;
  const auto lookup = [&](uint32_t id) { return tr::book_find_order(f.st().book, id); };
  for (const auto& e : adapters::quik::quik_reply_events(reply, lookup, f.app->now_unix_secs))
    tr::book_apply_event(f.st().book, e);
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  trade_entry_take_statuses(f.app->trading_ui);
  EXPECT_EQ(f.input().status, "Заявка 1 отклонена: Недостаточно средств для заявки");
  const auto rows = journal_rows(f.journal_dir.path(), "REJECTED");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].back(), "Недостаточно средств для заявки");
}

// ---- what is shown is what is sent ----

// "Закрыть позицию" on QUIK sends a market order for the day: the confirmation says DAY, and
// QUIK's line carries TODAY. Elsewhere it stays IOC.
TEST(MoneyPaths, TheCloseConfirmationShowsTheTimeInForceSent) {
  for (Leg leg : {Leg::Demo, Leg::Recording, Leg::Quik}) {
    SCOPED_TRACE(leg_name(leg));
    TradeEntryFixture f(leg);
    tr::OrderRequest r = f.buy_request(1);
    r.tif = tr::TimeInForce::Ioc;
    app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
    if (const tr::Order* o = tr::book_find_order(f.st().book, 1); o && o->filled < 1)
      tr::book_apply_event(f.st().book, tr::venue_events::Filled{1, 1, 100.0, 0, f.app->now_unix_secs});
    f.move_to(kDomX, 300);
    f.key("KeyW", "w", kModControl);
    ASSERT_TRUE(f.app->trading_ui.pending_order) << f.input().status;
    const auto lines = oc::trade_confirm_lines(f.app->trading_ui.pending_order->action, std::nullopt);
    EXPECT_EQ(f.app->trading_ui.pending_order->price_decimals, 2) << "the instrument's, as its ladder writes prices";
    const std::string want = leg == Leg::Quik ? "TIF: DAY · только уменьшение: " : "TIF: IOC · только уменьшение: ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(want, 0) == 0; }));
    trade_form_confirm(*f.app, f.app->trading_ui);
    if (leg == Leg::Quik) {
      ASSERT_FALSE(f.quik_lines.empty());
      EXPECT_NE(f.quik_lines.back().find("|TODAY|"), std::string::npos) << f.quik_lines.back();
    }
  }
}

// A stop order in the trading panel's list shows its trigger.
TEST(MoneyPaths, TheOrderListShowsAStopsTrigger) {
  TradeEntryFixture f(Leg::Demo);
  tr::OrderRequest r = f.buy_request(2);
  r.kind = tr::OrderKind::StopMarket;
  r.stop = 100.5;
  r.tif = tr::TimeInForce::Gtc;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  r.kind = tr::OrderKind::StopLimit;
  r.price = 100.6;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  const auto snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  ASSERT_EQ(snap.orders.size(), 2u);
  std::vector<std::string> rows;
  for (const auto& o : snap.orders) rows.push_back(kt::open_order_row_text(o, snap.qty_decimals, 2));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"#1 BUY 2 × рынок, стоп 100.50", "#2 BUY 2 × 100.60, стоп 100.50"}));
}

// A QUIK round trip of one SBER lot (10 shares) at 249.90 -> 249.85 loses 0.50 ₽: the trading
// panel, the journal's rebuilt fill (panel, calendar, totals) and the CSV all say -0.5.
TEST(MoneyPaths, TheJournalsRealisedProfitIsPerLotAsTheTradingPanelShows) {
  TradeEntryFixture f(Leg::Quik, settings::ConfirmMode::OneClick);
  {
    auto w = f.app->handles.market_store->write();
    auto* m = core::market_store_find(*w, core::MarketSource::Quik, f.symbol);
    m->class_code = "TQBR";
    m->lot = 10;
    m->tick_size = 0.01;
    core::book_replace_sides(m->partial_book, {{249.85, 10}}, {{249.90, 10}}, 2);
    core::print_ring_push(m->prints, core::TradePrint{2, 249.88, 1, 1}, 0);
  }
  apply_contract_multipliers(*f.app);
  const auto trade = [&](tr::OrderSide side, double price) {
    tr::OrderRequest r = f.buy_request(1);
    r.side = side;
    r.kind = tr::OrderKind::Limit;
    r.price = price;
    app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
    const uint32_t id = static_cast<uint32_t>(f.quik_lines.size());
    tr::book_apply_event(f.st().book, tr::venue_events::Filled{id, 1, price, 0, f.app->now_unix_secs});
  };
  trade(tr::OrderSide::Buy, 249.90);
  trade(tr::OrderSide::Sell, 249.85);
  const auto snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  EXPECT_DOUBLE_EQ(snap.point_value, 10);
  const double panel = kt::view_realized_pnl(snap);
  EXPECT_NEAR(panel, -0.5, 1e-9);

  const tr::JournalLoad load = tr::JournalReader().load(f.journal_dir.path());
  ASSERT_EQ(load.entries.size(), 2u);
  EXPECT_NEAR(load.entries[1].realized, panel, 1e-9);
  EXPECT_DOUBLE_EQ(load.entries[0].realized, 0);
  const std::string csv = tr::journal_csv_text(load.entries);
  EXPECT_NE(csv.find(",-0.5,-0.5,0,"), std::string::npos) << csv;
}

// ---- the demo account's money and the instrument's steps ----

size_t journal_fills(const std::filesystem::path& dir) {
  size_t n = 0;
  for (const auto& name : tr::journal_list_files(dir)) {
    std::ifstream in(dir / name);
    std::string line;
    while (std::getline(in, line)) n += line.find("\tfill\t") != std::string::npos ? 1 : 0;
  }
  return n;
}

// The trading panel's market buy chip, pressed through the router.
void press_market_buy(TradeEntryFixture& f) {
  auto under = pointer_panel_at(*f.app, f.os(), kOs, 700, 300);
  ASSERT_TRUE(under);
  const auto snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  namespace tl = ui::panels::trading;
  auto l = tl::trading_panel_layout(under->content, tl::trading_panel_metrics({}, under->content.w), snap.order_count);
  ASSERT_TRUE(l);
  const tl::Rect& r = l->order_buttons[0][0];
  f.click(r.x + r.w / 2, r.y + r.h / 2);
}

struct EntryPath {
  const char* name;
  void (*act)(TradeEntryFixture&);
  bool market;  // fills at once; a DOM row's limit rests
};
const EntryPath kEntryPaths[] = {
    {"the trading panel's \"▲ Маркет\"", press_market_buy, true},
    {"a DOM row press", [](TradeEntryFixture& f) { f.click(kDomX, f.row_y(99.95)); }, false},
    {"W over the DOM",
     [](TradeEntryFixture& f) {
       f.move_to(kDomX, 300);
       f.key("KeyW", "w");
     },
     true},
};

// The demo account (100 000 USD, a Binance USD-M instrument at 100 with a 0.001 step: leverage
// 20) refuses what a real account refuses: a volume off the step before anything is sent, and
// one its money cannot carry at the venue, each with its reason on screen and in the journal,
// booking no fill. A normal volume still goes through, by every path.
TEST(MoneyPaths, TheDemoRefusesWhatItsMoneyOrTheStepCannotTake) {
  struct Volume {
    const char* typed;
    std::optional<std::string> refusal_prefix;  // none: the order goes through
    bool at_venue;                              // refused by the venue (its REJECTED row), not before
  };
  const Volume volumes[] = {
      {"9999999999", "Заявка 1 отклонена: Недостаточно средств на демо-счёте: нужно ", true},
      {"0.0001", "объём не кратен шагу объёма 0.001", false},
      {"2", std::nullopt, false},
  };
  // Each row on its own: a fatal check ends its row only.
  auto row = [](const EntryPath& path, const Volume& v) {
    TradeEntryFixture f(Leg::Demo, settings::ConfirmMode::OneClick);
    core::market_store_find(*f.app->handles.market_store->write(), core::MarketSource::BinanceFutures, f.symbol)
        ->qty_decimals = 3;
    f.input().volume_text = v.typed;
    path.act(f);
    app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
    const auto ctx = kt::trading_resolve_context(f.st(), settings::AccountRef{kDemoConn, 1}, f.symbol);
    const double held = tr::book_position_snapshot(f.st().book, {ctx->account, kDemoConn, f.symbol}).quantity;
    const std::string& status = f.input().status;
    if (!v.refusal_prefix) {
      ASSERT_EQ(f.placed().size(), 1u) << status;
      const tr::Order* o = tr::book_find_order(f.st().book, 1);
      EXPECT_NE(o->status, tr::OrderStatus::Rejected) << o->reason;
      EXPECT_EQ(std::fabs(held), path.market ? 2 : 0);
      EXPECT_EQ(journal_fills(f.journal_dir.path()), path.market ? 1u : 0u);
      return;
    }
    EXPECT_EQ(status.rfind(*v.refusal_prefix, 0), 0u) << status;
    EXPECT_FALSE(f.input().status_ok);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(journal_fills(f.journal_dir.path()), 0u);
    if (v.at_venue) {
      EXPECT_NE(status.find(", свободно 100 000.00 USD"), std::string::npos) << status;
      ASSERT_EQ(f.placed().size(), 1u);
      const auto rows = journal_rows(f.journal_dir.path(), "REJECTED");
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].back(), status.substr(std::string("Заявка 1 отклонена: ").size()));
    } else {
      EXPECT_TRUE(f.placed().empty()) << "nothing reaches the venue";
    }
  };
  for (const EntryPath& path : kEntryPaths) {
    for (const Volume& v : volumes) {
      SCOPED_TRACE(fmt::format("{}: {}", path.name, v.typed));
      row(path, v);
    }
  }
}

// The money is the balance with the open result, less what positions and resting orders hold:
// an order the rest cannot carry is refused, naming what is left.
TEST(MoneyPaths, TheDemosMoneyIsWhatIsLeftAfterItsPositionsAndOrders) {
  TradeEntryFixture f(Leg::Demo, settings::ConfirmMode::OneClick);
  f.input().volume_text = "15000";  // at the ask 100: 75 000 of the 100 000
  press_market_buy(f);
  ASSERT_EQ(f.input().status, "Заявка 1 отправлена");
  // Marked at the last print 99.9: an open loss of 1 500 and a margin of 74 925.
  f.input().volume_text = "4800";
  press_market_buy(f);
  EXPECT_EQ(f.input().status, "Заявка 2 отклонена: Недостаточно средств на демо-счёте: нужно 24 000.00 USD, "
                              "свободно 23 575.00 USD");
  // A resting buy at 99 holds its margin too: 4 000 × 99 / 20 = 19 800.
  tr::OrderRequest r = f.buy_request(4000);
  r.kind = tr::OrderKind::Limit;
  r.price = 99;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  ASSERT_EQ(f.input().status, "Заявка 3 отправлена");
  f.input().volume_text = "800";
  press_market_buy(f);
  EXPECT_EQ(f.input().status, "Заявка 4 отклонена: Недостаточно средств на демо-счёте: нужно 4 000.00 USD, "
                              "свободно 3 775.00 USD");
  f.input().volume_text = "750";
  press_market_buy(f);
  EXPECT_EQ(f.input().status, "Заявка 5 отправлена");
}

// The confirmation's protection levels are the book's own rule at the price the order fills
// at, and say so: a market buy at the ask 64250.1 (the last print 64200) shows the stop and take
// the book then arms, and the drawn form shows the whole line.
TEST(MoneyPaths, TheConfirmationShowsTheProtectionTheBookArms) {
  TradeEntryFixture f(Leg::Demo);
  {
    auto w = f.app->handles.market_store->write();
    auto* m = core::market_store_find(*w, core::MarketSource::BinanceFutures, f.symbol);
    m->tick_size = 0.1;
    m->price_precision = 1;
    m->qty_decimals = 3;
    core::book_replace_sides(m->partial_book, {{64249.9, 10}}, {{64250.1, 10}}, 3);
    core::print_ring_push(m->prints, core::TradePrint{3, 64200, 1, 1}, 0);
  }
  set_panel(f, kTrade, [](model::PanelState& p) {
    settings::TradingPanelSettings t;
    t.protection.enabled = true;
    t.protection.templates = {{"Защита", {settings::ProtectionUnit::Percent, 2, 4, 0, 0, 0}}};
    p.trading_settings = t;
  });
  f.input().volume_text = "0.01";
  press_market_buy(f);
  ASSERT_TRUE(f.app->trading_ui.pending_order) << f.input().status;
  const std::string shown = f.app->trading_ui.pending_order->protection_text.value_or("");
  EXPECT_EQ(shown, "Защита ≈ от цены исполнения: стоп 62965.10, тейк 66820.10");

  draw_form(f);
  EXPECT_TRUE(std::any_of(f.text->queues.main.begin(), f.text->queues.main.end(),
                          [&](const auto& run) { return run.text == shown; }))
      << "the protection line is drawn whole";

  trade_form_confirm(*f.app, f.app->trading_ui);
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  const auto snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  ASSERT_NEAR(snap.position.quantity, 0.01, 1e-12) << f.input().status;
  ASSERT_TRUE(snap.stop_price && snap.take_price);
  EXPECT_EQ(tr::format_decimal_trimmed(*snap.stop_price, 1), "62965.1");
  EXPECT_EQ(tr::format_decimal_trimmed(*snap.take_price, 1), "66820.1");
}

// ---- a DOM and the trading panel of its account in another window ----

constexpr uint64_t kTradeOs = 11, kOtherTrade = 3;

// The DOM alone in the main window; the trading panel in a window of its own, as "Window →
// Трейдер" opens it; with `own`, a trading panel on that connection's account in the main window.
void trading_panel_elsewhere(TradeEntryFixture& f, uint64_t elsewhere_conn, std::optional<uint64_t> own) {
  {
    auto ws = f.app->handles.workspace->write();
    model::PanelState dom = ws->windows[0].panels.at(kDom), trade = ws->windows[0].panels.at(kTrade);
    trade.account = settings::AccountRef{elsewhere_conn, 1};
    std::vector<model::PanelState> main{dom};
    if (own) {
      auto p = panel(kOtherTrade, model::PanelKind::Trading, f.symbol);
      p.account = settings::AccountRef{*own, 1};
      main.push_back(std::move(p));
    }
    *ws = workspace_of({window_of(std::move(main)), window_of({trade}, true)});
  }
  render::OsWindow child;
  child.config.width = 400;
  child.config.height = 600;
  window_registry_insert(f.app->windows, kTradeOs, 2, std::move(child));
  trading_panel_input(f.app->trading_ui, kOtherTrade).volume_text = "7";
  f.draw_dom();
}

TEST(MoneyPaths, ADomTradesThroughATradingPanelOfItsAccountInAnotherWindow) {
  struct Gesture {
    const char* name;
    void (*act)(TradeEntryFixture&);
    const char* title;  // the notice when no trading panel trades the DOM's account
  };
  const Gesture gestures[] = {
      {"a row press", [](TradeEntryFixture& f) { f.click(kDomX, f.row_y(99.95)); }, "Клик по стакану"},
      {"W over the DOM",
       [](TradeEntryFixture& f) {
         f.move_to(kDomX, 300);
         f.key("KeyW", "w");
       },
       "Горячая клавиша торговли"},
  };
  struct Case {
    const char* name;
    uint64_t elsewhere;         // the other window's trading panel trades this connection's account
    std::optional<uint64_t> own;  // a trading panel in the DOM's window, on this connection
    bool placed;                // through the other window's panel
  };
  const Case cases[] = {
      {"the only trading panel, in another window", kDemoConn, std::nullopt, true},
      {"it wins over the window's own on another account", kDemoConn, kRecConn, true},
      {"none on the DOM's account", kRecConn, std::nullopt, false},
  };
  // Each row on its own: a fatal check ends its row only.
  auto row = [](const Gesture& g, const Case& c) {
    TradeEntryFixture f(Leg::Demo, settings::ConfirmMode::OneClick);
    trading_panel_elsewhere(f, c.elsewhere, c.own);
    f.input().volume_text = "2";
    g.act(f);
    if (c.placed) {
      ASSERT_EQ(f.placed().size(), 1u) << f.input().status;
      EXPECT_EQ(f.placed()[0].quantity, 2) << "the volume of the other window's panel";
      EXPECT_EQ(f.input().status, "Заявка 1 отправлена");
      EXPECT_EQ(tr::book_find_order(f.st().book, 1)->connection_id, kDemoConn);
      return;
    }
    EXPECT_TRUE(f.placed().empty());
    auto n = notice(f);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, std::string(g.title) + ": нет торговой панели на этом счёте");
    ASSERT_EQ(n->lines.size(), 2u);
    EXPECT_EQ(n->lines[0], "Стакан: Демо (Sim) · Демо");
    EXPECT_EQ(n->lines[1],
              "Откройте «Трейдер» на этом счёте: «Торговый модуль» в меню панели или «Трейдер» в меню «Window»");
  };
  for (const Gesture& g : gestures) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{}: {}", g.name, c.name));
      row(g, c);
    }
  }
}

// ---- the click-trading notice ----

// The notice names the file and section the setting is read from: the settings writer puts
// `click_trades` under [dom] in panels/dom.toml of the configuration directory.
TEST(MoneyPaths, TheClickTradingNoticeNamesTheRealFile) {
  TradeEntryFixture f(Leg::Demo, settings::ConfirmMode::Always, settings::ClickTradesMode::Off);
  f.click(kDomX, f.row_y(99.95));
  auto n = notice(f);
  ASSERT_TRUE(n);
  ASSERT_EQ(n->lines.size(), 1u);
  EXPECT_EQ(n->lines[0], "Включается в panels/dom.toml: [dom] click_trades = \"set_price\" или \"place_limit\"");

  korvid::testing::TempDir dir;
  ASSERT_TRUE(settings::write_settings_files(dir.path(), *f.app->handles.settings->read()));
  std::ifstream in(dir.path() / "panels" / "dom.toml");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t section = text.find("\n[dom]\n");
  ASSERT_NE(section, std::string::npos) << text.substr(0, 600);
  const size_t key = text.find("\nclick_trades = ", section);
  ASSERT_NE(key, std::string::npos) << text;
  const size_t next = text.find("\n[", section + 1);
  EXPECT_TRUE(next == std::string::npos || key < next) << "click_trades sits in [dom]";
}

// ---- what a cancel, a replace or an order says it did ----

namespace tl = ui::panels::trading;

// The trading panel's control at the rect `pick` takes of its layout, pressed through the router.
void press_trading(TradeEntryFixture& f, tl::Rect (*pick)(const tl::TradingPanelLayout&)) {
  auto under = pointer_panel_at(*f.app, f.os(), kOs, 700, 300);
  ASSERT_TRUE(under);
  const auto snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  auto l = tl::trading_panel_layout(under->content, tl::trading_panel_metrics({}, under->content.w), snap.order_count);
  ASSERT_TRUE(l);
  const tl::Rect r = pick(*l);
  f.click(r.x + r.w / 2, r.y + r.h / 2);
}
tl::Rect first_order_row(const tl::TradingPanelLayout& l) { return l.order_rows.at(0); }  // the newest
tl::Rect cancel_selected(const tl::TradingPanelLayout& l) { return l.cancel_selected; }
tl::Rect modify_selected(const tl::TradingPanelLayout& l) { return l.modify_selected; }
tl::Rect cancel_all(const tl::TradingPanelLayout& l) { return l.cancel_all; }
tl::Rect cancel_buys(const tl::TradingPanelLayout& l) { return l.cancel_buys; }
tl::Rect market_buy(const tl::TradingPanelLayout& l) { return l.order_buttons[0][0]; }
tl::Rect reverse_position(const tl::TradingPanelLayout& l) { return l.reverse_position; }

// Two limit buys at 99 and 98.5 resting at the venue; QUIK's replies (their exchange numbers
// 501, 502) come in through the order feedback the core loop fills.
void two_resting_buys(TradeEntryFixture& f) {
  for (double price : {99.0, 98.5}) {
    tr::OrderRequest r = f.buy_request(2);
    r.kind = tr::OrderKind::Limit;
    r.price = price;
    app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  }
  if (f.leg == Leg::Quik) {
    f.app->handles.order_feedback = std::make_shared<korvid::core::SharedOrderFeedback>();
    {
      std::lock_guard lock(f.app->handles.order_feedback->mutex);
      for (uint32_t id : {1u, 2u})
        f.app->handles.order_feedback->list.offer(
            korvid::core::FeedbackReply{500 + id, std::to_string(id), "", "", 0, 0, 0, kQuikConn});
    }
    drain_quik_exec_reports(*f.app);
  }
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  for (uint32_t id : {1u, 2u}) {
    const tr::Order* o = tr::book_find_order(f.st().book, id);
    ASSERT_TRUE(o && o->status == tr::OrderStatus::Active) << f.input().status;
  }
}

tr::OrderStatus status_of(TradeEntryFixture& f, uint32_t id) { return tr::book_find_order(f.st().book, id)->status; }

// With the QUIK bridge gone, a cancel, a cancel of all or of the buys and a replace are refused
// as a new order is, in words, and send nothing: the orders keep their state.
TEST(MoneyPaths, WithTheBridgeGoneACancelOrReplaceIsRefusedInWordsAndTheOrdersKeepTheirState) {
  struct Gesture {
    const char* name;
    tl::Rect (*press)(const tl::TradingPanelLayout&);
    bool select_first;
    const char* said;
  };
  const Gesture gestures[] = {
      {"\"Снять выбранную\"", cancel_selected, true,
       "Заявка 2 не снята: QUIK: нет связи с мостом — отмена не отправлена"},
      {"\"Заменить выбранную\"", modify_selected, true,
       "Заявка 2 не заменена: QUIK: нет связи с мостом — отмена не отправлена"},
      {"\"Отменить всё\"", cancel_all, false, "Не сняты 2 заявки (1, 2): QUIK: нет связи с мостом — отмена не отправлена"},
      {"\"Отм. покупки\"", cancel_buys, false, "Не сняты 2 заявки (1, 2): QUIK: нет связи с мостом — отмена не отправлена"},
      {"\"▲ Маркет\"", market_buy, false, "Заявка 3 отклонена: QUIK: нет связи с мостом — заявка не отправлена"},
  };
  for (const Gesture& g : gestures) [&] {
    SCOPED_TRACE(g.name);
    TradeEntryFixture f(Leg::Quik, settings::ConfirmMode::OneClick);
    two_resting_buys(f);
    ASSERT_EQ(f.quik_lines.size(), 2u);
    bool live = false;
    f.st().handles.quik_bridge_live = [&](uint64_t conn) { return conn == kQuikConn && live; };
    if (g.select_first) press_trading(f, first_order_row);
    f.input().volume_text = "2";
    f.input().price_text = "98";
    press_trading(f, g.press);
    EXPECT_EQ(f.input().status, g.said);
    EXPECT_FALSE(f.input().status_ok);
    app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
    EXPECT_EQ(f.input().status, g.said) << "the pump tells nothing else";
    EXPECT_EQ(status_of(f, 1), tr::OrderStatus::Active);
    EXPECT_EQ(status_of(f, 2), tr::OrderStatus::Active);
    EXPECT_EQ(f.quik_lines.size(), 2u) << "no line went towards the bridge";

    // The bridge back: the same press goes out.
    live = true;
    press_trading(f, g.press);
    EXPECT_GT(f.quik_lines.size(), 2u);
    EXPECT_TRUE(f.input().status_ok) << f.input().status;
  }();
}

// "отправлена" only for what the venue was handed and has not answered; "Снято" only for what
// it reports cancelled. The demo cancels at once, Binance and QUIK answer later.
TEST(MoneyPaths, ACancelSaysWhatTheVenueDidWithIt) {
  struct Case {
    Leg leg;
    const char* one;  // "Снять выбранную" on the newest order
    const char* all;  // then "Отменить всё"
  };
  const Case cases[] = {
      {Leg::Demo, "Заявка 2 снята", "Снято заявок: 1"},
      {Leg::Recording, "Отмена заявки 2 отправлена", "Отмена 2 заявок отправлена"},
      {Leg::Quik, "Отмена заявки 2 отправлена в QUIK", "Отмена 2 заявок отправлена в QUIK"},
  };
  for (const Case& c : cases) [&] {
    SCOPED_TRACE(leg_name(c.leg));
    TradeEntryFixture f(c.leg, settings::ConfirmMode::OneClick);
    two_resting_buys(f);
    if (f.recorder) f.recorder->cancel_answer = korvid::testing::FakeVenue::Answer::Later;
    press_trading(f, first_order_row);
    press_trading(f, cancel_selected);
    EXPECT_EQ(f.input().status, c.one);
    EXPECT_TRUE(f.input().status_ok);
    press_trading(f, cancel_all);
    EXPECT_EQ(f.input().status, c.all);
    EXPECT_TRUE(f.input().status_ok);
    // A cancel still unanswered is asked again by the cancel of all; the demo's were final.
    EXPECT_EQ(f.cancels(), c.leg == Leg::Demo ? 2u : 3u);
  }();
}

// The QUIK bridge takes an order's line and does not answer: after 5 s the order stays in the
// list marked unknown; "Снять выбранную" on its row is kept until QUIK numbers the order, and
// goes then; the late reply updates that same row.
TEST(MoneyPaths, AQuikOrderWithoutAReplyStaysListedAndItsCancelGoesWithTheLateReply) {
  TradeEntryFixture f(Leg::Quik, settings::ConfirmMode::OneClick);
  f.app->handles.order_feedback = std::make_shared<korvid::core::SharedOrderFeedback>();
  tr::OrderRequest r = f.buy_request(2);
  r.kind = tr::OrderKind::Limit;
  r.price = 99;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  ASSERT_EQ(f.quik_lines.size(), 1u);  // swallowed: no reply comes
  f.app->now_unix_secs += 6;
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  trade_entry_take_statuses(f.app->trading_ui);
  EXPECT_EQ(f.input().status, "Заявка 1: ответа нет, состояние неизвестно");
  EXPECT_EQ(status_of(f, 1), tr::OrderStatus::Unknown);
  auto snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  ASSERT_EQ(snap.orders.size(), 1u);
  EXPECT_EQ(kt::open_order_row_text(snap.orders[0], snap.qty_decimals, 2), "#1 BUY 2 × 99.00 · состояние неизвестно");

  // "Отменить всё" counts it: it may be working at the broker.
  press_trading(f, cancel_all);
  EXPECT_EQ(f.input().status, "Заявка 1: отмена уйдёт, как только придёт номер");
  EXPECT_EQ(f.input().status.find("Снято заявок"), std::string::npos);
  EXPECT_EQ(f.quik_lines.size(), 1u) << "QUIK cancels by the exchange's number only";

  // The pick holds over the ticks between the press on its row and the cancel.
  press_trading(f, first_order_row);
  f.app->now_unix_secs += 1;
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  press_trading(f, cancel_selected);
  EXPECT_EQ(f.input().status, "Заявка 1: отмена уйдёт, как только придёт номер");
  EXPECT_EQ(f.quik_lines.size(), 1u) << "QUIK cancels by the exchange's number only";

  // The reply comes late: the row is the same order, and its cancel goes at once.
  {
    std::lock_guard lock(f.app->handles.order_feedback->mutex);
    f.app->handles.order_feedback->list.offer(korvid::core::FeedbackReply{501, "1", "", "", 0, 0, 0, kQuikConn});
  }
  drain_quik_exec_reports(*f.app);
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  trade_entry_take_statuses(f.app->trading_ui);
  ASSERT_EQ(f.quik_lines.size(), 2u);
  EXPECT_EQ(f.quik_lines[1].rfind("C|501|", 0), 0u) << f.quik_lines[1];
  EXPECT_EQ(status_of(f, 1), tr::OrderStatus::CancelPending);
  snap = app_panel_trading_snapshot(*f.app, f.app->trading_ui, kTrade);
  ASSERT_EQ(snap.orders.size(), 1u);
  EXPECT_EQ(snap.orders[0].local_id, 1u);
  EXPECT_EQ(tr::book_find_order(f.st().book, 1)->venue_order_id, "501");
}

// Two starts in one day: the second run's ids go on past the first run's (its journal keeps
// them), so the day's journal never holds two orders of one id, and a late reply of QUIK for
// the first run's transaction is not taken for this run's order.
TEST(MoneyPaths, ASecondStartInADayGoesOnPastTheEarlierRunsIds) {
  std::vector<std::pair<std::string, std::string>> earlier;  // the first run's journal files
  {
    TradeEntryFixture first(Leg::Quik, settings::ConfirmMode::OneClick);
    tr::OrderRequest r = first.buy_request(1);
    r.kind = tr::OrderKind::Limit;
    r.price = 99;
    app_submit_order(*first.app, first.app->trading_ui, kTrade, kt::order_actions::Place{r});
    app_submit_order(*first.app, first.app->trading_ui, kTrade, kt::order_actions::Place{r});
    ASSERT_EQ(first.quik_lines.size(), 2u);
    ASSERT_NE(tr::book_find_order(first.st().book, 2), nullptr);
    for (const auto& e : std::filesystem::directory_iterator(first.journal_dir.path()))
      earlier.emplace_back(e.path().filename().string(), korvid::testing::slurp(e.path()));
  }
  ASSERT_FALSE(earlier.empty());
  TradeEntryFixture f(Leg::Quik, settings::ConfirmMode::OneClick);
  for (const auto& [name, text] : earlier) korvid::testing::put_file(f.journal_dir.path() / name, text);
  f.app->handles.order_feedback = std::make_shared<korvid::core::SharedOrderFeedback>();
  tr::OrderRequest r = f.buy_request(1);
  r.kind = tr::OrderKind::Limit;
  r.price = 98;
  app_submit_order(*f.app, f.app->trading_ui, kTrade, kt::order_actions::Place{r});
  ASSERT_EQ(f.quik_lines.size(), 1u);
  ASSERT_NE(tr::book_find_order(f.st().book, 3), nullptr) << "ids go on past the day's journal";
  EXPECT_EQ(tr::book_find_order(f.st().book, 1), nullptr);

  // QUIK answers the first run's transaction 1 late: this run's order stays unanswered.
  {
    std::lock_guard lock(f.app->handles.order_feedback->mutex);
    f.app->handles.order_feedback->list.offer(korvid::core::FeedbackReply{701, "1", "", "", 0, 0, 0, kQuikConn});
  }
  drain_quik_exec_reports(*f.app);
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  const tr::Order* mine = tr::book_find_order(f.st().book, 3);
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(mine->venue_order_id.has_value());
  EXPECT_EQ(mine->status, tr::OrderStatus::PendingNew);

  // The day's journal: each order id belongs to one order only.
  std::map<uint32_t, std::set<std::string>> orders_of_id;
  for (const auto& e : std::filesystem::directory_iterator(f.journal_dir.path())) {
    const std::string text = korvid::testing::slurp(e.path());
    for (size_t at = 0; at < text.size();) {
      const size_t lf = text.find('\n', at);
      auto rec = tr::journal_parse_line(std::string_view(text).substr(at, lf - at));
      at = lf == std::string::npos ? text.size() : lf + 1;
      if (rec && rec->ev == "order" && rec->client)
        orders_of_id[*rec->client].insert(tr::journal_number_text(rec->price.value_or(0)));
    }
  }
  ASSERT_EQ(orders_of_id.size(), 3u);
  for (const auto& [id, prices] : orders_of_id) EXPECT_EQ(prices.size(), 1u) << "order id " << id;
}

// A line that announced something gives way to what happened: "отправлена" to the cancels'
// outcome, a change of price waiting for its cancel to the new order once it is working.
TEST(MoneyPaths, AStatusLineGivesWayToWhatItAnnounced) {
  TradeEntryFixture f(Leg::Recording, settings::ConfirmMode::OneClick);
  two_resting_buys(f);
  f.recorder->cancel_answer = korvid::testing::FakeVenue::Answer::Later;
  auto pump_at = [&](uint64_t now) {
    f.app->now_unix_secs = now;
    app_trading_pump(*f.app, f.app->trading_ui, *f.app, now);
    trade_entry_take_statuses(f.app->trading_ui);
  };
  const uint64_t t = f.app->now_unix_secs;
  press_trading(f, first_order_row);
  f.input().volume_text = "2";
  f.input().price_text = "98";
  press_trading(f, modify_selected);
  EXPECT_EQ(f.input().status, "Заявка 2 снимается, новая уйдёт после отмены");
  pump_at(t + 1);  // the cancel confirmed: the replacement goes and the venue takes it
  EXPECT_EQ(f.input().status, "Заявка 3 выставлена");

  press_trading(f, cancel_all);
  EXPECT_EQ(f.input().status, "Отмена 2 заявок отправлена");
  pump_at(t + 2);
  EXPECT_EQ(f.input().status, "Снято заявок: 2");
  EXPECT_TRUE(f.input().status_ok);
}

// A cancel that comes too late for a fill: the line names the order that filled first, as a
// warning, not a count of cancels that hides it.
TEST(MoneyPaths, AnOrderFilledBeforeItsCancelIsNamed) {
  struct Case {
    bool both_fill;
    const char* said;
  };
  for (const Case& c : {Case{false, "Снято заявок: 1; заявка 2 исполнена до отмены"},
                        Case{true, "Заявки 1, 2 исполнены до отмены"}}) {
    SCOPED_TRACE(c.said);
    TradeEntryFixture f(Leg::Recording, settings::ConfirmMode::OneClick);
    two_resting_buys(f);
    f.recorder->cancel_answer = korvid::testing::FakeVenue::Answer::Later;
    const uint64_t t = f.app->now_unix_secs;
    press_trading(f, cancel_all);
    EXPECT_EQ(f.input().status, "Отмена 2 заявок отправлена");
    // The fills come before the venue's answer to the cancels.
    for (uint32_t id : c.both_fill ? std::vector<uint32_t>{1, 2} : std::vector<uint32_t>{2}) {
      const tr::Order* o = tr::book_find_order(f.st().book, id);
      ASSERT_NE(o, nullptr);
      tr::book_apply_event(f.st().book, tr::venue_events::Filled{id, o->quantity, *o->price, 0, t});
    }
    f.app->now_unix_secs = t + 2;
    app_trading_pump(*f.app, f.app->trading_ui, *f.app, t + 2);
    trade_entry_take_statuses(f.app->trading_ui);
    EXPECT_EQ(f.input().status, c.said);
  }
}

// "Развернуть" on the demo with a long that holds nearly all the money: the long's margin is
// freed by the part that closes it, so the reversal goes through, as on a one-way futures
// account; so does a partial close of the short it leaves.
TEST(MoneyPaths, TheDemoReversesAPositionThatHoldsNearlyAllTheMoney) {
  TradeEntryFixture f(Leg::Demo, settings::ConfirmMode::OneClick);
  // At the ask 100: 97 500 of the 100 000; marked at the last print 99.9, 647.50 are left.
  f.input().volume_text = "19500";
  press_trading(f, market_buy);
  ASSERT_EQ(f.input().status, "Заявка 1 отправлена");
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  auto held = [&] {
    const auto ctx = kt::trading_resolve_context(f.st(), settings::AccountRef{kDemoConn, 1}, f.symbol);
    return tr::book_position_snapshot(f.st().book, {ctx->account, kDemoConn, f.symbol}).quantity;
  };
  ASSERT_EQ(held(), 19500);
  press_trading(f, reverse_position);
  EXPECT_EQ(f.input().status, "Заявка 2 отправлена");
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  EXPECT_EQ(held(), -19500) << f.input().status;
  EXPECT_EQ(tr::book_find_order(f.st().book, 2)->status, tr::OrderStatus::Filled);

  f.input().volume_text = "5000";
  press_trading(f, market_buy);
  EXPECT_EQ(f.input().status, "Заявка 3 отправлена");
  app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
  EXPECT_EQ(held(), -14500) << f.input().status;
}

// ---- a stale book ----

// The drawn run of a text, if any.
const render::TextRun* drawn_run(const TradeEntryFixture& f, const std::string& text) {
  const auto& runs = f.text->queues.main;
  const auto run = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.text == text; });
  return run == runs.end() ? nullptr : &*run;
}

// While the book is stale by the ladder's rule, the confirmation says so and for how long, in
// the warning colour, as a node of its own and with the form still whole, its seconds counting
// on while it waits; one-click trading says it in the status line after the press, and the
// order's later texts keep it, all in the warning colour.
TEST(MoneyPaths, AStaleBookIsNamedBeforeAndAfterThePress) {
  const std::string stale = "нет данных с биржи 6 с — цена могла уйти";
  const std::string later = "нет данных с биржи 8 с — цена могла уйти";
  for (const bool one_click : {false, true}) {
    for (const bool live : {true, false}) [&] {
      SCOPED_TRACE(fmt::format("{}, the book {}", one_click ? "one click" : "confirmation", live ? "live" : "stale"));
      TradeEntryFixture f(Leg::Demo, one_click ? settings::ConfirmMode::OneClick : settings::ConfirmMode::Always);
      {
        auto w = f.app->handles.market_store->write();
        auto* m = core::market_store_find(*w, core::MarketSource::BinanceFutures, f.symbol);
        core::market_note_data(*m, f.app->now_unix_secs - 6);
        m->last_event_time = f.app->now_unix_secs - 1;  // the socket's other streams still speak
        m->live = live;
      }
      f.input().volume_text = "1";
      press_trading(f, market_buy);
      if (!one_click) {
        ASSERT_TRUE(f.app->trading_ui.pending_order) << f.input().status;
        EXPECT_EQ(f.app->trading_ui.pending_order->stale_text, live ? std::nullopt : std::optional(stale));
        // Two seconds on, the roll's tick counts on; the drawing and the tree say the same.
        f.app->now_unix_secs += 2;
        app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
        const std::string shown = live ? stale : later;
        EXPECT_EQ(f.app->trading_ui.pending_order->stale_text, live ? std::nullopt : std::optional(later));
        draw_form(f);
        const auto* run = drawn_run(f, shown);
        EXPECT_EQ(run != nullptr, !live) << "the line is drawn whole, with its seconds of now";
        EXPECT_EQ(drawn_run(f, stale), nullptr) << "the opening second stays on screen";
        if (run) {
          EXPECT_EQ(run->color, f.app->ui_metrics.warning);
        }
        const dialogs::common::ShownDialog form{f.app->trading_ui.confirm_panel, model::PanelKind::OrderConfirm,
                                                model::PanelKind::Dom, {0, 0, 430, 340 - 22}};
        const auto controls = oc::trade_confirm_dialog_controls(f.app->trading_ui, {form});
        ASSERT_TRUE(controls);
        EXPECT_EQ(std::count_if(controls->labels.begin(), controls->labels.end(),
                                [&](const auto& l) { return l.label == shown; }),
                  live ? 0 : 1)
            << "the warning is a node of its own";
        ASSERT_TRUE(f.app->trading_ui.drawn);
        EXPECT_TRUE(f.app->trading_ui.drawn->whole) << "\"Подтвердить\" stays enabled";
        trade_form_confirm(*f.app, f.app->trading_ui);
      }
      const std::string note = live ? "" : " · " + (one_click ? stale : later);
      EXPECT_EQ(f.input().status, "Заявка 1 отправлена" + note);
      app_trading_pump(*f.app, f.app->trading_ui, *f.app, f.app->now_unix_secs);
      EXPECT_EQ(f.input().status, "Заявка 1 исполнена" + note);
      EXPECT_EQ(f.input().status_warns, !live);
      auto under = pointer_panel_at(*f.app, f.os(), kOs, 700, 300);
      ASSERT_TRUE(under);
      const model::PanelState panel = *model::workspace_panel(*f.app->handles.workspace->read(), kTrade);
      draw_body(f, panel, under->content);
      const auto& runs = f.text->queues.main;
      const auto status = std::find_if(runs.begin(), runs.end(), [](const auto& r) {
        return r.text.rfind("Заявка 1 исполнена", 0) == 0;
      });
      ASSERT_NE(status, runs.end()) << "the status line is drawn";
      EXPECT_EQ(status->color, live ? f.app->ui_metrics.connected : f.app->ui_metrics.warning);
    }();
  }
}

// ---- the protection line ----

// The line under "Защита" shows the stored distances with the digits they have.
TEST(MoneyPaths, TheProtectionLineShowsTheStoredDigits) {
  struct Case {
    settings::ProtectionSpec spec;
    const char* line;
  };
  const Case cases[] = {
      {{settings::ProtectionUnit::Percent, 0.3, 0.15, 0.05, 0.05, 0}, "SL 0.3% · TP 0.15% · БУ 0.05% · трейл 0.05%"},
      {{settings::ProtectionUnit::Percent, 2, 4, 1, 0, 0}, "SL 2% · TP 4% · БУ 1% · трейл —"},
      {{settings::ProtectionUnit::Steps, 12.5, 40, 0, 7.25, 0}, "SL 12.5% · TP 40% · БУ 0% · трейл 7.25%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TradeEntryFixture f(Leg::Demo);
    set_panel(f, kTrade, [&](model::PanelState& p) {
      settings::TradingPanelSettings t;
      t.protection.enabled = true;
      t.protection.templates = {{"Защита", c.spec}};
      p.trading_settings = t;
    });
    auto under = pointer_panel_at(*f.app, f.os(), kOs, 700, 300);
    ASSERT_TRUE(under);
    const model::PanelState panel = *model::workspace_panel(*f.app->handles.workspace->read(), kTrade);  // a copy: the lock goes
    draw_body(f, panel, under->content);
    const auto& runs = f.text->queues.main;
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&](const auto& r) { return r.text == c.line; }));
  }
}

}  // namespace
}  // namespace korvid::ui::app::money_paths
