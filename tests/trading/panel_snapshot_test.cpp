// A panel's trading snapshot over a QUIK connection and a demo one: price and point value
// without an account, the live orders cut to 32, the money row the account's depo rows pick,
// and the funds check refusing a buy before any venue call.
#include <gtest/gtest.h>

#include <algorithm>

#include "korvid/core/trading/journal.h"

#include "korvid/trading/panel_snapshot.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/trading/trading_state.h"
#include "trading_fixture.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;
namespace core = korvid::core;

namespace {

// Connection ids, chosen by the tests and used by both the settings entries and the panels. The
// tests that need another connection take 99 or 5, which stay clear of both.
constexpr uint64_t kQuik = 3, kDemo = 4;

// A trading state over one QUIK and one demo connection, with the broker replaced by a list of
// strings. The sink below captures this, so a Fixture has to stay where it was constructed: a
// moved one would still record into the old object.
struct Fixture {
  std::unique_ptr<kt::TradingState> s;
  std::vector<std::string> lines;  // what the QUIK venue was handed

  Fixture() {
    auto quik = st::default_connection_entry(st::ConnectionKind::Quik, st::ConnectionMarket::Futures);
    quik.id = kQuik;
    quik.accounts = {st::Account{1, "Основной", "ACC", "RUB", "F1", {}}};
    auto demo = st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures);
    demo.id = kDemo;
    s = korvid::testing::trading_state_over({quik, demo}, "korvid-panel-snapshot-unused");
    // The state asks for a sink by connection id and gets back a function that takes one order
    // line. The id is ignored, so all QUIK connections share the one list, and true tells the
    // caller that the line was taken.
    s->quik_sink = [this](uint64_t) -> korvid::adapters::quik::OrderLineSink {
      return [this](std::string line) {
        lines.push_back(std::move(line));
        return true;
      };
    };
  }

  // The source has to match the connection the panel trades through: QUIK is the default, and the
  // demo test passes BinanceFutures to have its prices found.
  core::MarketState& market(const std::string& symbol, core::MarketSource src = core::MarketSource::Quik) {
    auto w = s->handles.market_store->write();
    return core::market_store_entry(*w, src, symbol, "");
  }
  // The edit and the version bump happen under one write guard, so no reader sees new rows under
  // the old version number. Go through this helper when changing rows in the middle of a test,
  // too.
  void account_rows(const std::function<void(core::AccountState&)>& f) {
    auto w = s->handles.accounts->write();
    auto& a = w->accounts[kQuik];
    f(a);
    ++a.version;
  }
  // Account id 1 is the one given to the QUIK account in the constructor, and panel id 1 is the
  // one the expected statuses carry. Without trading settings of its own the panel has no
  // protection template; the restart test fills that member in.
  kt::TradingPanelRef panel(uint64_t connection, std::string symbol) {
    return kt::TradingPanelRef{1, 5, st::AccountRef{connection, 1}, std::move(symbol), std::nullopt};
  }
};

// What counts as free is the balance less the locked part: a row of 300 with 100 locked gives 200.
core::MoneyRow money(std::string firm, std::string client, std::string cur, int64_t kind, double bal, double locked) {
  core::MoneyRow m;
  m.firm = std::move(firm);
  m.client = std::move(client);
  m.currency = std::move(cur);
  m.limit_kind = kind;
  m.currentbal = bal;
  m.locked = locked;
  return m;
}
// With the defaults the row only ties a trading account to its firm and client. A security and a
// balance turn it into a position.
core::DepoRow depo(std::string firm, std::string client, std::string acc, std::string sec = "", double bal = 0) {
  core::DepoRow d;
  d.firm = std::move(firm);
  d.client = std::move(client);
  d.trdaccid = std::move(acc);
  d.sec = std::move(sec);
  d.limit_kind = 1;
  d.currentbal = bal;
  return d;
}

}  // namespace

// A panel with no account still has to show market data. The point value is the step price over
// the tick for futures (12.5 / 0.01 = 1250), the lot for shares (10), and 1 when the lot is still
// unknown, so that money never comes out as zero for want of a lot.
TEST(PanelTradingSnapshot, WithoutAccountKeepsPriceAndPointValue) {
  struct Case {
    const char* name;
    std::string class_code;
    double step_price, tick;
    uint64_t lot;
    double point_value;
  };
  const Case cases[] = {
      {"futures", "SPBFUT", 12.5, 0.01, 1, 1250},
      {"share", "TQBR", 0, 0.01, 10, 10},
      {"unknown lot", "TQBR", 0, 0.01, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    {
      auto w = f.s->handles.settings->write();
      w->connection.active = 99;  // no connection to fall back on, nor a demo switched on
      for (auto& e : w->connection.items) e.demo_on = false;
    }
    auto& m = f.market("X");
    m.class_code = c.class_code;
    m.step_price = c.step_price;
    m.tick_size = c.tick;
    m.lot = c.lot;
    m.price_precision = 3;
    // This print is the one price the market has here, with neither a book nor a mark, so the
    // snapshot's 101.5 can come from nowhere else.
    core::print_ring_push(m.prints, core::TradePrint{10, 101.5, 1, 1}, 0);
    auto snap = kt::panel_trading_snapshot(*f.s, f.panel(99, "X"), "X");
    EXPECT_EQ(snap.label, "нет счёта");
    EXPECT_FALSE(snap.can_trade);
    EXPECT_TRUE(snap.orders.empty());
    EXPECT_EQ(snap.protection_kind, 2u);
    // The point value is a quotient of values that binary cannot hold exactly (0.01), hence the
    // tolerant comparison. The price is passed on unchanged and is compared exactly.
    EXPECT_DOUBLE_EQ(snap.point_value, c.point_value);
    EXPECT_EQ(snap.price, 101.5);
    EXPECT_EQ(snap.price_decimals, 3);
  }
}

// Price precedence and the cut of the order list, on the demo connection. The count covers the
// live orders in full, while the list stops at 32.
TEST(PanelTradingSnapshot, MarkPriceAndLiveOrdersNewestFirst) {
  Fixture f;
  auto& m = f.market("TEST", core::MarketSource::BinanceFutures);
  m.tick_size = 0.5;
  core::book_replace_sides(m.partial_book, {{99, 10}}, {{100, 10}}, 1);
  core::print_ring_push(m.prints, core::TradePrint{10, 100.5, 1, 1}, 0);
  // The book files orders under the account name that the context resolves to, so the orders below
  // must carry that name to show up in the panel's snapshot.
  auto ctx = kt::trading_resolve_context(*f.s, st::AccountRef{kDemo, 1}, "TEST");
  ASSERT_TRUE(ctx);
  tr::book_set_mark_price(f.s->book, kDemo, "TEST", 99.5);
  // Buys at 95 under a best ask of 100 rest instead of filling, so all 42 stay live and get the
  // local ids 1 to 42 in order.
  for (int i = 0; i < 42; ++i) {
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = kDemo;
    r.symbol = "TEST";
    r.quantity = 1;
    r.kind = tr::OrderKind::Limit;
    r.price = 95;
    kt::trading_submit_order(*f.s, 1, std::nullopt, kt::order_actions::Place{r}, 100);
  }
  // Orders 5 and 6 leave 40 live. Both are older than the cut, so they show in order_count and not
  // in the list.
  kt::trading_submit_order(*f.s, 1, std::nullopt, kt::order_actions::Cancel{5}, 101);
  kt::trading_submit_order(*f.s, 1, std::nullopt, kt::order_actions::Cancel{6}, 101);
  auto snap = kt::panel_trading_snapshot(*f.s, f.panel(kDemo, "TEST"), "TEST");
  EXPECT_EQ(snap.price, 99.5);  // the mark, not the newer print
  EXPECT_EQ(snap.order_count, 40u);
  ASSERT_EQ(snap.orders.size(), 32u);
  // Newest first and 32 long: from 42 down to 42 − 31 = 11.
  EXPECT_EQ(snap.orders.front().local_id, 42u);
  EXPECT_EQ(snap.orders.back().local_id, 11u);
  EXPECT_TRUE(snap.can_trade);
  EXPECT_FALSE(snap.funds);  // not a QUIK account
  // Nothing has filled, so there is no position to value.
  EXPECT_FALSE(snap.unrealized);
}

TEST(PanelTradingSnapshot, MoneyRowChoice) {
  struct Case {
    const char* name;
    std::vector<core::DepoRow> depo;
    std::vector<core::MoneyRow> money;
    std::optional<double> free;  // none: no funds
  };
  // In the first case F1 wins although F2 is listed first, and its account is found despite the
  // blanks around ACC; 300 − 100 locked leaves 200. With no depo row for the account, the rows are
  // used only while they all belong to one client, since two clients leave no way to tell whose
  // money it is.
  const Case cases[] = {
      {"the firm that sorts first picks the rows",
       {depo("F2", "C2", "ACC"), depo("F1", "C1", " ACC ")},
       {money("F2", "C2", "SUR", 1, 500, 0), money("F1", "C1", "SUR", 1, 300, 100)},
       200},
      {"no depo row of the account: one client, all rows count",
       {depo("F1", "C1", "OTHER")},
       {money("F1", "C1", "USD", 1, 9, 0), money("F1", "C1", "RUB", 0, 70, 0)},
       70},
      {"no depo row of the account: two clients, no funds",
       {},
       {money("F1", "C1", "SUR", 1, 500, 0), money("F1", "C2", "SUR", 1, 300, 0)},
       std::nullopt},
      {"SUR with limit kind 1 wins over an earlier RUB row",
       {},
       {money("F1", "C1", "RUB", 0, 10, 0), money("F1", "C1", "SUR", 1, 20, 0)},
       20},
      {"USD is never chosen", {}, {money("F1", "C1", "USD", 1, 10, 0)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.account_rows([&](core::AccountState& a) {
      a.depo = c.depo;
      a.money = c.money;
    });
    auto snap = kt::panel_trading_snapshot(*f.s, f.panel(kQuik, "SiH6"), "SiH6");
    // The presence check is an ASSERT, so the dereference below is reached only when the snapshot
    // has funds as expected.
    ASSERT_EQ(snap.funds.has_value(), c.free.has_value());
    if (c.free) {
      EXPECT_DOUBLE_EQ(snap.funds->free, *c.free);
    }
  }
  // The account's securities positions are counted beside the chosen row.
  Fixture f;
  // Three depo rows, yet one position: SBER holds 10, while GAZP has a row with a zero balance and
  // is not counted. Free money is 1000 − 250 = 750.
  f.account_rows([&](core::AccountState& a) {
    a.depo = {depo("F1", "C1", "ACC", "SBER", 10), depo("F1", "C1", "ACC", "GAZP", 0), depo("F1", "C1", "ACC", "", 5)};
    a.money = {money("F1", "C1", "SUR", 1, 1000, 250)};
  });
  auto snap = kt::panel_trading_snapshot(*f.s, f.panel(kQuik, "SiH6"), "SiH6");
  ASSERT_TRUE(snap.funds);
  EXPECT_EQ(snap.funds->positions, 1u);
  EXPECT_EQ(kt::money_limit_line(snap), "Счёт T1: свободно +750.00 ₽ · в заявках +250.00 · позиций 1");
}

// A demo account has no broker snapshot to wait for: its line is the virtual balance.
TEST(PanelTradingSnapshot, DemoAccountLineIsItsVirtualBalance) {
  Fixture f;
  {
    // The inner block ends the write guard before the snapshot is built, as that has to read the
    // same settings.
    auto w = f.s->handles.settings->write();
    for (auto& c : w->connection.items)
      if (c.id == kDemo) c.demo_balance = 100000;
  }
  auto snap = kt::panel_trading_snapshot(*f.s, f.panel(kDemo, "SiH6"), "SiH6");
  EXPECT_FALSE(snap.funds);
  EXPECT_EQ(kt::money_limit_line(snap), "Демо-счёт: 100 000 USD виртуально.");
  // QUIK without its money rows yet still says so.
  EXPECT_EQ(kt::money_limit_line(kt::panel_trading_snapshot(*f.s, f.panel(kQuik, "SiH6"), "SiH6")),
            "Счёт: QUIK ещё не прислал снимок");
}

// A Binance account never waits for a QUIK snapshot: its line says what the panel can tell of it.
TEST(PanelTradingSnapshot, BinanceAccountLineNamesItsVenue) {
  // The last two rows have the same key and differ in the market alone, so the change of text
  // between them comes from the market.
  struct Case {
    const char* key;
    st::ConnectionMarket market;
    const char* line;
  } const cases[] = {
      {"", st::ConnectionMarket::Futures, "Счёт Binance: только данные рынка"},
      {"k", st::ConnectionMarket::Spot, "Счёт Binance: только данные рынка"},
      {"k", st::ConnectionMarket::Futures, "Счёт Binance: остаток средств здесь не показывается"},
  };
  constexpr uint64_t kBinance = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fixture f;
    {
      auto w = f.s->handles.settings->write();
      auto b = st::default_connection_entry(st::ConnectionKind::Binance, c.market);
      b.id = kBinance;
      b.api_key = b.api_secret = c.key;
      w->connection.items.push_back(b);
    }
    auto snap = kt::panel_trading_snapshot(*f.s, f.panel(kBinance, "BTCUSDT"), "BTCUSDT");
    // The account must resolve first; otherwise the line below would be tested for a panel without
    // an account.
    ASSERT_TRUE(snap.context);
    EXPECT_EQ(kt::money_limit_line(snap), c.line);
  }
}

// The check works on the panel's own numbers before anything is handed to the sink, so a refusal
// shows as a status and an empty list of lines.
TEST(PanelTradingSnapshot, FundsCheckRefusesBeforeTheVenue) {
  Fixture f;
  auto& m = f.market("SiH6");
  m.class_code = "SPBFUT";
  m.tick_size = 1;
  // Step price 1 over tick 1 makes a point worth 1, so three lots at 100 amount to 300, well under
  // the 1000 free. Only the margin can refuse the first buy.
  m.step_price = 1;
  core::book_replace_sides(m.partial_book, {{99, 10}}, {{100, 10}}, 1);
  f.account_rows([&](core::AccountState& a) {
    a.depo = {depo("F1", "C1", "ACC")};
    a.money = {money("F1", "C1", "SUR", 1, 1000, 0)};
    core::MarginRow g;
    g.sec = "SiH6";
    // The margin for one bought lot: three lots need 1200 and are refused, two need 800 and pass.
    g.buydepo = 400;
    a.margins = {g};
  });
  const auto panel = f.panel(kQuik, "SiH6");
  auto order = [&](tr::OrderSide side, double qty) {
    tr::OrderRequest r;
    r.account = "ACC";
    r.connection_id = kQuik;
    r.symbol = "SiH6";
    r.quantity = qty;
    r.side = side;
    r.kind = tr::OrderKind::Limit;
    r.price = 100;
    kt::trading_submit_order(*f.s, 1, panel, kt::order_actions::Place{r}, 100);
  };
  order(tr::OrderSide::Buy, 3);  // 3 × 400 ГО above 1000 free
  EXPECT_TRUE(f.lines.empty());
  EXPECT_EQ(f.s->statuses.back(), (kt::PanelStatus{1, "QUIK: не хватает ГО: нужно 1 200.00 ₽, свободно 1 000.00 ₽", false}));
  order(tr::OrderSide::Sell, 3);  // sells are not checked
  EXPECT_EQ(f.lines.size(), 1u);
  // The account rows change only when the test changes them, so the sell just sent has not reduced
  // the 1000 free.
  order(tr::OrderSide::Buy, 2);
  EXPECT_EQ(f.lines.size(), 2u);
}

// A restart over a QUIK position whose protection the earlier run kept: its take still works at
// the broker (its transaction id is in the day's journal, sent reduce-only), its stop was the
// program's own and went with it. The trader is told once that the position has no stop now and
// which of the earlier run's orders still work, the panel shows it, and once flat, that the take
// is still at the broker.
TEST(PanelTradingSnapshot, AQuikRestartSaysTheEarlierRunsLocalStopGone) {
  // The outcome is the same with protection on or off: a take without a stop is not adopted as
  // protection even when the panel asks for it.
  for (bool protect : {true, false}) {
    SCOPED_TRACE(protect ? "Защита on" : "Защита off");
    Fixture f;
    // One clock serves the journal and the pumps, so the earlier run's records belong to the day
    // that the restarted state reads.
    const uint64_t now = 1700000000;
    {
      // The earlier run's day: its entry 1, and its take 2 sent reduce-only.
      tr::TradeJournal earlier(f.s->handles.journal_dir);
      // This journal lives only inside the block, so it is gone before the first pump, as the
      // earlier process would be.
      earlier.open("ACC", kQuik, now);
      for (uint32_t id : {1u, 2u}) {
        tr::Order o;
        o.local_id = id;
        o.connection_id = kQuik;
        o.account = "ACC";
        o.symbol = "SiH6";
        o.quantity = 1;
        o.side = id == 2 ? tr::OrderSide::Sell : tr::OrderSide::Buy;
        o.kind = tr::OrderKind::Limit;
        o.price = id == 2 ? 110 : 100;
        o.reduce_only = id == 2;
        // The entry is already filled, which leaves the take as the one order of the earlier run
        // that can still be working.
        o.status = id == 2 ? tr::OrderStatus::Active : tr::OrderStatus::Filled;
        ASSERT_TRUE(earlier.append(tr::journal_events::OrderRecord{o}));
      }
    }
    auto& m = f.market("SiH6");
    m.tick_size = 1;
    core::print_ring_push(m.prints, core::TradePrint{10, 100, 1, 1}, 0);
    f.account_rows([&](core::AccountState& a) {
      a.depo = {depo("F1", "C1", "ACC")};
      core::OrderRow take;
      take.account = "ACC";
      take.sec = "SiH6";
      take.order_num = 9001;
      take.field7 = 1 | 4 | 8;  // active, sell, limit
      take.price = 110;
      take.qty = take.balance = 1;
      // This is what ties the broker's row to the journal: it equals local id 2 of the take
      // recorded above. The broker's own number, 9001, appears nowhere in the journal.
      take.field12 = "2";
      core::HoldingRow held;
      held.trdaccid = "ACC";
      held.sec = "SiH6";
      // A holding of 1 at 100 matches the filled entry. Without it the position would be flat and
      // the other message, the one for left-over orders, would be due.
      held.currentbal = 1;
      held.wa_price = 100;
      a.orders = {take};
      a.holdings = {held};
    });
    auto panel = f.panel(kQuik, "SiH6");
    st::TradingPanelSettings t;
    t.protection.enabled = protect;
    // A stop of 2 % and a take of 10 %: from 100 that is 98 and 110, so the working take sits just
    // where the template would put it, and still does not count as protection.
    t.protection.templates = {st::ProtectionTemplate{"t", st::ProtectionSpec{st::ProtectionUnit::Percent, 2, 10, 0, 0, 0}}};
    panel.trading = t;
    const std::string no_stop =
        "у позиции нет стопа: локальный стоп прошлого запуска не пережил перезапуск; заявки 2 прошлого запуска ещё "
        "работают, но как защита не ведутся";
    // Counts over the statuses gathered so far, so a result of 1 after several pumps also shows
    // that later pumps did not repeat the message.
    auto said = [&](const std::string& text) {
      return std::count_if(f.s->statuses.begin(), f.s->statuses.end(),
                           [&](const auto& p) { return p.text.find(text) != std::string::npos; });
    };
    // Five pumps a second apart: enough for the orders to be taken back and for a repeated message
    // to show itself.
    for (uint64_t k = 0; k < 5; ++k) kt::trading_pump(*f.s, {panel}, now + k);
    const tr::Order* o = tr::book_find_order(f.s->book, 2);
    ASSERT_NE(o, nullptr) << "the take is listed under the id the journal knows";
    EXPECT_TRUE(o->taken_back);
    EXPECT_TRUE(o->reduce_only) << "as the earlier run sent it";
    EXPECT_EQ(said(no_stop), 1);
    EXPECT_EQ(tr::book_protection_state(f.s->book, {"ACC", kQuik, "SiH6"}), nullptr) << "a take alone is no protection";
    auto snap = kt::panel_trading_snapshot(*f.s, panel, "SiH6");
    EXPECT_EQ(snap.unmanaged_legs, (std::vector<uint32_t>{2}));
    EXPECT_EQ(kt::unmanaged_legs_line(snap), "Стопа нет, заявки 2 прошлого запуска не ведутся как защита");

    // The position is closed elsewhere: the take still works at the broker, said once.
    f.account_rows([&](core::AccountState& a) { a.holdings.front().currentbal = 0; });
    // The seconds go on from where the first loop stopped, so the clock never runs backwards.
    for (uint64_t k = 5; k < 10; ++k) kt::trading_pump(*f.s, {panel}, now + k);
    EXPECT_EQ(said("позиции нет, а заявки 2 прошлого запуска ещё на бирже"), 1);
    EXPECT_EQ(said(no_stop), 1);
    // A snapshot is a copy of one moment, so it has to be taken again after the position has gone.
    snap = kt::panel_trading_snapshot(*f.s, panel, "SiH6");
    EXPECT_EQ(kt::unmanaged_legs_line(snap), "Позиции нет, а заявки 2 прошлого запуска ещё на бирже");
  }
}
