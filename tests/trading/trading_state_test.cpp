// The trading state's venue binding and submission: a Binance venue is restarted when its
// keys change and dropped when its connection goes; a failed start is logged once per
// error; refusals of the account gate and the risk guard come before any venue call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "korvid/trading/trading_state.h"
#include "support/printers.h"
#include "support/temp_dir.h"
#include "trading_fixture.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;

namespace {

// Accepts every order at once and never fills one: place answers with an Accepted event alone, and
// poll has nothing to add. The count is kept through a pointer because the state takes ownership
// of the venue, while the test still has to read the number from outside.
struct CountingVenue final : tr::Venue {
  int* places;
  explicit CountingVenue(int* p) : places(p) {}
  std::string name() const override { return "counting"; }
  std::vector<tr::VenueEvent> place(const tr::Order& o, const tr::OrderInstrument&, uint64_t now) override {
    ++*places;
    // Every order gets the same venue id "v1", which is enough while a test sends one order per
    // fixture.
    return {tr::venue_events::Accepted{o.local_id, "v1", now}};
  }
  std::vector<tr::VenueEvent> cancel(const tr::Order& o, uint64_t now) override {
    return {tr::venue_events::Cancelled{o.local_id, now}};
  }
  std::vector<tr::VenueEvent> cancel_all(const std::string&, uint64_t, uint64_t) override { return {}; }
  std::vector<tr::VenueEvent> poll(const tr::OrderInstrument&, uint64_t) override { return {}; }
  bool supports_stop_orders() const override { return true; }
};

// One trading state with a single connection and a start callback that is replaced by a counting
// one. The callback holds this and the venue holds the address of places, so a Fixture must stay
// where it was built and must not be moved.
struct Fixture {
  int starts = 0, places = 0;
  std::string fail;  // non-empty: the start fails with this text
  // Declared last, so destroyed first: the state and the venues it owns go before the counters and
  // the text they refer to.
  std::unique_ptr<kt::TradingState> s;

  explicit Fixture(st::ConnectionSettings c) {
    // The id is fixed before the state is built. Orders, account refs and map keys below all use 7
    // for this connection.
    c.id = 7;
    // The name may be the same for every fixture, since trading_state_over adds the process id and
    // a running number to it.
    s = korvid::testing::trading_state_over({c}, "korvid-trading-state-unused");
    {
      // The write handle lives only in this block, so it is gone before the state reads the store.
      auto m = s->handles.market_store->write();
      auto& market = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "BTCUSDT", "");
      // One level a side: best bid 99, best ask 100. The tests below lean on these prices: a
      // market buy gets 100, a market sell gets 99, and a limit buy at 98 rests.
      korvid::core::book_replace_sides(market.partial_book, {{99, 5}}, {{100, 5}}, 1);
    }
    // Stands in for the real start, so no test needs a network. The attempt is counted before the
    // failure check, so failed starts show in starts too.
    s->start_binance = [this](const st::ConnectionSettings&, const std::string&) -> korvid::Result<std::unique_ptr<tr::Venue>> {
      ++starts;
      if (!fail.empty()) return korvid::Error(korvid::ErrorKind::Network, fail);
      return std::unique_ptr<tr::Venue>(std::make_unique<CountingVenue>(&places));
    };
  }
  // Changes the first connection in the settings that the state itself reads, and tells nobody.
  // The state has to notice the change by itself at its next bind_venue or trading_pump.
  void edit(const std::function<void(st::ConnectionSettings&)>& f) {
    auto w = s->handles.settings->write();
    f(w->connection.items.front());
  }
  // Written out by hand instead of resolved from a panel. Its account and connection are the ones
  // buy() puts in its orders.
  kt::OrderContext ctx() { return kt::OrderContext{"acc", 7, "", false, true}; }
  // Leaves side, kind and price at the request's defaults and submits for panel 1 with no panel
  // ref, so the outcome is read from the status lines with panel id 1.
  void buy(double qty, bool reduce_only = false) {
    tr::OrderRequest r;
    r.account = "acc";
    r.connection_id = 7;
    r.symbol = "BTCUSDT";
    r.quantity = qty;
    r.reduce_only = reduce_only;
    kt::trading_submit_order(*s, 1, std::nullopt, kt::order_actions::Place{r}, 100);
  }
};

// The connection id is left as the default entry has it; Fixture sets it on its own copy.
st::ConnectionSettings binance(std::string key, std::string secret, st::ConnectionMarket m = st::ConnectionMarket::Futures) {
  auto c = st::default_connection_entry(st::ConnectionKind::Binance, m);
  c.api_key = std::move(key);
  c.api_secret = std::move(secret);
  return c;
}

TEST(VenueBinding, BinanceVenueFollowsItsSettings) {
  Fixture f(binance("k", "s"));
  auto first = kt::bind_venue(*f.s, f.ctx());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, 1);
  // Unchanged settings give back the venue already held, so the second bind leaves starts at 1.
  EXPECT_EQ(kt::bind_venue(*f.s, f.ctx())->venue, first->venue);
  EXPECT_EQ(f.starts, 1);

  // The key stays "k" and only the secret differs, which must be enough for a restart. The test
  // compares the count and not the venue pointers, because a new venue may be allocated at the
  // address of the one just freed.
  f.edit([](auto& c) { c.api_secret = "other"; });
  ASSERT_TRUE(kt::bind_venue(*f.s, f.ctx()));
  EXPECT_EQ(f.starts, 2) << "new keys start a new venue";

  // Bind has two things to do here: give no venue for a spot connection, and drop the futures
  // venue it still holds from before.
  f.edit([](auto& c) { c.market = st::ConnectionMarket::Spot; });
  EXPECT_FALSE(kt::bind_venue(*f.s, f.ctx()));
  EXPECT_TRUE(f.s->binance_venues.empty());

  f.edit([](auto& c) { c.market = st::ConnectionMarket::Futures; });
  ASSERT_TRUE(kt::bind_venue(*f.s, f.ctx()));
  f.edit([](auto& c) { c.id = 8; });  // the connection went
  // No entry has id 7 any more. The pump gets an empty panel list, so the venue must be dropped
  // even when no panel is being served.
  kt::trading_pump(*f.s, {}, 100);
  EXPECT_TRUE(f.s->binance_venues.empty());
}

// The error text is kept by connection id. It does not hold back the next attempt, and a start
// that succeeds erases it.
TEST(VenueBinding, FailedStartIsRememberedPerError) {
  Fixture f(binance("k", "s"));
  f.fail = "сеть: отказ";
  EXPECT_FALSE(kt::bind_venue(*f.s, f.ctx()));
  EXPECT_FALSE(kt::bind_venue(*f.s, f.ctx()));
  EXPECT_EQ(f.starts, 2) << "each call tries again";
  EXPECT_EQ(f.s->binance_start_errors.at(7), "сеть: отказ");
  f.fail.clear();
  EXPECT_TRUE(kt::bind_venue(*f.s, f.ctx()));
  EXPECT_FALSE(f.s->binance_start_errors.count(7));
}

// Which account code a QUIK panel trades under: its own account while that account trades the
// instrument's class, else the first announced account that does.
TEST(OrderContext, QuikAccountByClass) {
  auto quik = st::default_connection_entry(st::ConnectionKind::Quik, st::ConnectionMarket::Futures);
  // The three accounts cover three forms of a code: plain, padded with spaces (" F2 " has to match
  // the announced "F2"), and empty.
  quik.accounts = {st::Account{1, "Акции", "EQ", "RUB", "F", {}}, st::Account{2, "Срочный", " F2 ", "RUB", "F", {}},
                   st::Account{3, "Пустой", "", "RUB", "F", {}}};
  Fixture f(quik);
  {
    // The class of a symbol comes from its market entry. SiH6 and SBER get one here; XXX gets no
    // entry, so it has no class to match.
    auto m = f.s->handles.market_store->write();
    korvid::core::market_store_entry(*m, korvid::core::MarketSource::Quik, "SiH6", "SPBFUT").class_code = "SPBFUT";
    korvid::core::market_store_entry(*m, korvid::core::MarketSource::Quik, "SBER", "TQBR").class_code = "TQBR";
    // The order of announcement matters, as the first match wins when the panel's own account does
    // not fit. SPBFUT is traded by F1 and F2, TQBR by F2 and EQ. So account 1 gets EQ for SBER
    // although F2 comes earlier in the list, while for SiH6 it falls back to F1.
    auto t = f.s->handles.trade_accounts->write();
    (*t)[7] = {korvid::core::events::AccountInfo{"F", "F1", "", {"SPBFUT"}, 0, 0, 7},
               korvid::core::events::AccountInfo{"F", "F2", "", {"SPBFUT", "TQBR"}, 0, 0, 7},
               korvid::core::events::AccountInfo{"F", "EQ", "", {"TQBR"}, 0, 0, 7}};
  }
  struct Case {
    uint64_t account;
    const char* symbol;
    const char* code;
  };
  const Case cases[] = {
      {2, "SiH6", "F2"},  // its own account trades SPBFUT, though F1 is announced first
      {1, "SiH6", "F1"},  // EQ does not trade SPBFUT
      {1, "SBER", "EQ"},
      {3, "SiH6", "F1"},  // no code of its own
      {3, "XXX", "F1"},   // no class: the first announced code
      {2, "XXX", "F2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.account) + " " + c.symbol);
    // The ref carries the connection id and the account's id in the settings; what comes back is
    // the account code to trade under.
    auto ctx = kt::trading_resolve_context(*f.s, st::AccountRef{7, c.account}, c.symbol);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->account, c.code);
  }
}

// The second case has a secret of two spaces: blank text counts as a missing key, so the user is
// asked for keys and no start is tried.
TEST(OrderSubmission, RefusalsComeBeforeAnyVenueCall) {
  struct Case {
    st::ConnectionSettings connection;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {binance("k", "s", st::ConnectionMarket::Spot), "Спот не входит в этот шаг — только фьючерсы USDT-M"},
           {binance("k", "  "), "Введите ключи Binance в настройках подключения"},
       }) {
    Fixture f(c.connection);
    f.buy(1);
    // Neither counter can go below zero, so a zero sum means that no venue was started and no
    // order was placed.
    EXPECT_EQ(f.starts + f.places, 0);
    ASSERT_FALSE(f.s->statuses.empty());
    EXPECT_EQ(f.s->statuses.back(), (kt::PanelStatus{1, c.text, false}));
  }
  Fixture f(binance("k", "s"));
  // The guard is keyed by account and connection, here the pair that buy() uses. A non-empty
  // reason is what blocks the order, and the status shows it after the "риск-менеджер: " prefix.
  f.s->risk.guards[{"acc", 7}].reason = "дневной убыток";
  f.buy(1);
  EXPECT_EQ(f.places, 0);
  EXPECT_EQ(f.s->statuses.back().text, "риск-менеджер: дневной убыток");
}

TEST(OrderSubmission, CancelTextNamesQuikOnlyForQuik) {
  Fixture f(binance("k", "s"));
  f.buy(1);
  ASSERT_EQ(f.places, 1);
  // The first order of a fresh book has id 1, which holds because each state starts with an empty
  // journal directory.
  const uint32_t id = 1;
  kt::trading_submit_order(*f.s, 1, std::nullopt, kt::order_actions::Cancel{id}, 101);
  // This venue answers the cancel at once: what it answered is told, and no QUIK in it.
  EXPECT_EQ(f.s->statuses.back(), (kt::PanelStatus{1, "Заявка 1 снята", true}));
}

// On the demo venue a limit that crosses the book fills at once at the best opposite price;
// one that does not cross rests.
TEST(OrderSubmission, DemoFillsAMarketableLimitAtOnce) {
  Fixture f(st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures));
  // Orders must carry the resolved account code: the position is later looked up by that same
  // code, connection and symbol.
  auto ctx = kt::trading_resolve_context(*f.s, st::AccountRef{7, 1}, "BTCUSDT");
  ASSERT_TRUE(ctx);
  // Submits a limit order for 2 and returns its id. The id is read back as next_id - 1, which is
  // right as long as one submission takes exactly one id.
  auto limit = [&](tr::OrderSide side, double price) {
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = 7;
    r.symbol = "BTCUSDT";
    r.quantity = 2;
    r.side = side;
    r.kind = tr::OrderKind::Limit;
    r.price = price;
    kt::trading_submit_order(*f.s, 1, std::nullopt, kt::order_actions::Place{r}, 100);
    return f.s->book.next_id - 1;
  };
  // A buy at 101 reaches the ask at 100, whose size of 5 covers the 2 ordered, so it fills whole
  // at 100.
  const uint32_t crossing = limit(tr::OrderSide::Buy, 101);
  const tr::Order* o = tr::book_find_order(f.s->book, crossing);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->status, tr::OrderStatus::Filled);
  const tr::Position p = tr::book_position_snapshot(f.s->book, {ctx->account, 7, "BTCUSDT"});
  EXPECT_DOUBLE_EQ(p.quantity, 2);
  EXPECT_DOUBLE_EQ(p.avg_price, 100) << "the best ask, not the limit price";
  // A sell at 101 is above the best bid of 99, so it finds no buyer and stays active.
  const uint32_t resting = limit(tr::OrderSide::Sell, 101);
  EXPECT_EQ(tr::book_find_order(f.s->book, resting)->status, tr::OrderStatus::Active);
}

// The risk guard measures a close on its own symbol: another symbol of the account served
// first in the same tick must not take the close's loss into its own last sum.
TEST(RiskGuardPump, CloseIsMeasuredWhicheverSymbolIsServedFirst) {
  Fixture f(st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures));
  {
    auto w = f.s->handles.settings->write();
    // With a limit of one losing trade in a row, a single loss is enough to set the guard's
    // reason.
    w->trading.max_losing_streak = 1;
    auto m = f.s->handles.market_store->write();
    auto& eth = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "ETHUSDT", "");
    korvid::core::book_replace_sides(eth.partial_book, {{1999, 5}}, {{2000, 5}}, 1);
  }
  // Both panels use the same account and connection, so ETH and BTC share one guard. ETH comes
  // first in every pump below, the order in which the BTC loss could be missed.
  const kt::TradingPanelRef eth{1, 5, st::AccountRef{7, 1}, "ETHUSDT", std::nullopt};
  const kt::TradingPanelRef btc{2, 5, st::AccountRef{7, 1}, "BTCUSDT", std::nullopt};
  auto ctx = kt::trading_resolve_context(*f.s, btc.account, "BTCUSDT");
  ASSERT_TRUE(ctx);
  // Kind is left at its default, which is a market order, so each call trades at once against the
  // seeded book.
  auto market = [&](tr::OrderSide side) {
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = 7;
    r.symbol = "BTCUSDT";
    r.quantity = 1;
    r.side = side;
    r.tif = tr::TimeInForce::Ioc;
    kt::trading_submit_order(*f.s, 2, btc, kt::order_actions::Place{r}, 100);
  };
  // The pumps go around the trades: this one sees no position, the next an open one, the last the
  // closed one. One is bought at 100 and sold at 99, so the loss is 1 and the streak reaches the
  // limit of 1.
  kt::trading_pump(*f.s, {eth, btc}, 100);
  market(tr::OrderSide::Buy);  // at the ask, 100
  kt::trading_pump(*f.s, {eth, btc}, 101);
  market(tr::OrderSide::Sell);  // at the bid, 99: a loss
  kt::trading_pump(*f.s, {eth, btc}, 102);
  EXPECT_DOUBLE_EQ(tr::book_position_snapshot(f.s->book, {ctx->account, 7, "BTCUSDT"}).quantity, 0);
  // Two orders make one trade here: the guard counts the finished round trip, not each order.
  const auto& guard = f.s->risk.guards[{ctx->account, 7}];
  EXPECT_EQ(guard.trades_today, 1u);
  EXPECT_EQ(guard.losing_streak, 1u);
  EXPECT_EQ(guard.reason, "убыточных подряд 1 (предел 1)");
}

// The journal file's numbers: a loss of 2 price steps over prices near 150 is float noise
// away from -0.002 (-0.0020000000000095497) and is written as -0.002; a value off the step
// (an average of fills) keeps its shortest exact text.
TEST(TradeJournalLines, NumbersOnTheInstrumentsStepReadAsTheStep) {
  // Declared before the fixture, so the directory is removed only after the state that writes its
  // journal there is gone.
  korvid::testing::TempDir dir;
  Fixture f(st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures));
  // The state and its book each hold a pointer to the journal, so both are switched to the new
  // one; with only one changed they would write to different places.
  f.s->journal = std::make_shared<tr::TradeJournal>(dir.path() / "journal");
  f.s->book.journal = f.s->journal;
  {
    auto m = f.s->handles.market_store->write();
    auto& sol = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "SOLUSDT", "");
    // The step that the journal's numbers are matched with: a loss of 0.002 is two steps of 0.001.
    sol.tick_size = 0.001;
    sol.price_precision = 3;
    sol.qty_decimals = 2;
    korvid::core::book_replace_sides(sol.partial_book, {{150.1, 50}}, {{150.102, 50}}, 1);
  }
  const kt::TradingPanelRef panel{1, 5, st::AccountRef{7, 1}, "SOLUSDT", std::nullopt};
  auto ctx = kt::trading_resolve_context(*f.s, panel.account, "SOLUSDT");
  ASSERT_TRUE(ctx);
  auto market = [&](tr::OrderSide side, double qty) {
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = 7;
    r.symbol = "SOLUSDT";
    r.quantity = qty;
    r.side = side;
    r.tif = tr::TimeInForce::Ioc;
    kt::trading_submit_order(*f.s, 1, panel, kt::order_actions::Place{r}, 1700000000);
  };
  market(tr::OrderSide::Buy, 1);   // at 150.102
  market(tr::OrderSide::Sell, 1);  // at 150.1
  // The expected value is the raw float difference, noise included. The book keeps the sum as
  // computed, and only the text in the journal is brought to the step.
  ASSERT_DOUBLE_EQ(tr::book_position_snapshot(f.s->book, {ctx->account, 7, "SOLUSDT"}).realized, 150.1 - 150.102);
  std::vector<std::string> realized;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "journal")) {
    // The state is still alive and holds the journal open, so this also needs each line to reach
    // the file when it is written, not when the journal closes.
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("#", 0) == 0) continue;
      std::vector<std::string> fields;
      // Splits at each tab and keeps empty fields, so column numbers stay true: "a", tab, tab, "b"
      // gives three fields. The piece after the last tab is added before the loop ends.
      for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      // Stops the test on a line of another shape before fields 1 and 13 are read by index.
      ASSERT_EQ(fields.size(), 19u) << line;
      if (fields[1] == "position") realized.push_back(fields[13]);
    }
  }
  ASSERT_FALSE(realized.empty());
  // A position line can also be written after the buy, when nothing is realized yet, so the last
  // one is taken: it follows the closing sell.
  EXPECT_EQ(realized.back(), "-0.002");
  EXPECT_EQ(tr::journal_number_text(150.1 - 150.102), "-0.0020000000000095497") << "the writer itself stays exact";
}

// A panel's status line follows the order it names: a cancel made from another panel, or a
// fill that comes later, replaces "Заявка N отправлена".
TEST(OrderSubmission, StatusFollowsTheOrdersState) {
  Fixture f(st::default_connection_entry(st::ConnectionKind::Demo, st::ConnectionMarket::Futures));
  const kt::TradingPanelRef trading{1, 5, st::AccountRef{7, 1}, "BTCUSDT", std::nullopt};
  const kt::TradingPanelRef dom{2, 0, st::AccountRef{7, 1}, "BTCUSDT", std::nullopt};
  auto ctx = kt::trading_resolve_context(*f.s, trading.account, "BTCUSDT");
  ASSERT_TRUE(ctx);
  // Sends a buy for 1 from panel 1. At 98 it is under the ask of 100, so it rests until the market
  // comes down to it.
  auto rest_buy = [&](double price) {
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = 7;
    r.symbol = "BTCUSDT";
    r.quantity = 1;
    r.kind = tr::OrderKind::Limit;
    r.price = price;
    kt::trading_submit_order(*f.s, 1, trading, kt::order_actions::Place{r}, 100);
  };
  // Returns the panel's texts and removes them, so each call shows only what has come since the
  // one before. Other panels' lines stay. A bare call below simply throws away lines that were
  // checked earlier.
  auto texts_of = [&](uint64_t panel) {
    std::vector<std::string> out;
    for (const auto& st : f.s->statuses)
      if (st.panel_id == panel) out.push_back(st.text);
    f.s->statuses.erase(std::remove_if(f.s->statuses.begin(), f.s->statuses.end(),
                                       [&](const kt::PanelStatus& st) { return st.panel_id == panel; }),
                        f.s->statuses.end());
    return out;
  };
  rest_buy(98);
  // The submission itself reports only that the order was sent; that it now rests at the venue is
  // told by the next pump.
  EXPECT_EQ(texts_of(1), std::vector<std::string>{"Заявка 1 отправлена"});
  kt::trading_pump(*f.s, {trading, dom}, 101);
  EXPECT_EQ(texts_of(1), std::vector<std::string>{"Заявка 1 выставлена"});
  kt::trading_pump(*f.s, {trading, dom}, 102);
  EXPECT_TRUE(texts_of(1).empty()) << "nothing new to tell";

  // The demo cancels at once: the cancelling panel says so, the other follows at the pump.
  kt::trading_submit_order(*f.s, 2, dom, kt::order_actions::Cancel{1}, 103);
  EXPECT_EQ(texts_of(2), std::vector<std::string>{"Заявка 1 снята"});
  kt::trading_pump(*f.s, {trading, dom}, 104);
  EXPECT_EQ(texts_of(1), std::vector<std::string>{"Заявка 1 снята"});
  EXPECT_TRUE(texts_of(2).empty()) << "told once";

  // This is order 2. Its sent and placed lines are drained, so that the last check sees the fill
  // alone.
  rest_buy(98);
  texts_of(1);
  kt::trading_pump(*f.s, {trading, dom}, 105);
  texts_of(1);
  {
    auto m = f.s->handles.market_store->write();
    auto& market = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "BTCUSDT", "");
    // The ask comes down to 98, the price of the resting buy, so the next pump fills it.
    korvid::core::book_replace_sides(market.partial_book, {{97, 5}}, {{98, 5}}, 2);
  }
  kt::trading_pump(*f.s, {trading, dom}, 106);
  EXPECT_EQ(texts_of(1), std::vector<std::string>{"Заявка 2 исполнена"});
}

// A venue whose cancel answer is scripted and whose later answers come through poll.
struct ScriptVenue final : tr::Venue {
  // Empty until the test sets it, and calling an empty std::function throws, so it must be set
  // before the first cancel or modify.
  std::function<std::vector<tr::VenueEvent>(const tr::Order&, uint64_t)> on_cancel;
  std::vector<tr::VenueEvent> queued;
  std::vector<tr::Order> placed;
  std::string name() const override { return "script"; }
  std::vector<tr::VenueEvent> place(const tr::Order& o, const tr::OrderInstrument&, uint64_t now) override {
    placed.push_back(o);
    return {tr::venue_events::Accepted{o.local_id, "v" + std::to_string(o.local_id), now}};
  }
  std::vector<tr::VenueEvent> cancel(const tr::Order& o, uint64_t now) override { return on_cancel(o, now); }
  std::vector<tr::VenueEvent> cancel_all(const std::string&, uint64_t, uint64_t) override { return {}; }
  // Hands the queued answers over once and leaves the queue empty, so a later poll does not repeat
  // them.
  std::vector<tr::VenueEvent> poll(const tr::OrderInstrument&, uint64_t) override { return std::exchange(queued, {}); }
  bool supports_stop_orders() const override { return true; }
};

// What the panel reads at the time of a change of price, and once the venue has answered:
// the replacement's id only when it went out, else why it did not.
TEST(OrderSubmission, ModifyTellsWhetherTheReplacementWentOut) {
  namespace ev = tr::venue_events;
  using Events = std::vector<tr::VenueEvent>;
  // The full quantity is given both as the fill and as the cumulative amount, so the order ends
  // filled and not partly filled.
  auto filled = [](const tr::Order& o, uint64_t now) {
    ev::Filled f{o.local_id, o.quantity, 99, 0, now};
    f.cumulative = o.quantity;
    return f;
  };
  struct Case {
    const char* name;
    std::function<Events(const tr::Order&, uint64_t)> answer;  // the cancel's own answer
    std::function<Events(const tr::Order&, uint64_t)> later;   // through poll; none: nothing
    std::string at_modify, after;                               // status texts; after: none when empty
    bool at_modify_ok;
    // With 1 the venue saw the original alone; with 2 the replacement went out as well.
    size_t placed;  // orders the venue saw
  };
  const auto refusal = [](const tr::Order& o, uint64_t now) {
    ev::Rejected r{o.local_id, "биржа -2011: Unknown order sent.", now};
    return r;
  };
  const Case cases[] = {
      {"cancel confirmed at once", [](const tr::Order& o, uint64_t now) { return Events{ev::Cancelled{o.local_id, now}}; },
       nullptr, "Заявка 2 отправлена", "", true, 2},
      {"filled before the cancel", [&](const tr::Order& o, uint64_t now) { return Events{filled(o, now)}; }, nullptr,
       "Заявка 1 не заменена: заявка исполнена", "", false, 1},
      {"cancel refused at once",
       [&](const tr::Order& o, uint64_t now) {
         auto r = refusal(o, now);
         // Marks the refusal as aimed at the cancel and not at the order. The case refused later
         // leaves the mark unset, and must still end in the same text because a cancel is pending
         // at that time.
         r.to_cancel = true;
         return Events{r};
       },
       nullptr, "Заявка 1 не заменена: биржа -2011: Unknown order sent.", "", false, 1},
      {"cancel answered later: filled", [](const tr::Order&, uint64_t) { return Events{}; },
       [&](const tr::Order& o, uint64_t now) { return Events{filled(o, now)}; },
       "Заявка 1 снимается, новая уйдёт после отмены", "Заявка 1 не заменена: заявка исполнена", true, 1},
      {"cancel refused later", [](const tr::Order&, uint64_t) { return Events{}; },
       [&](const tr::Order& o, uint64_t now) { return Events{refusal(o, now)}; },
       "Заявка 1 снимается, новая уйдёт после отмены", "Заявка 1 не заменена: биржа -2011: Unknown order sent.", true,
       1},
      {"cancel confirmed later", [](const tr::Order&, uint64_t) { return Events{}; },
       [](const tr::Order& o, uint64_t now) { return Events{ev::Cancelled{o.local_id, now}}; },
       "Заявка 1 снимается, новая уйдёт после отмены", "", true, 2},
  };
  // Each case has its own state, so the original is always order 1 and a replacement is order 2,
  // as the texts expect.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(binance("k", "s"));
    // Borrowed: the state owns the venue, and this pointer is good for as long as the state keeps
    // it.
    ScriptVenue* venue = nullptr;
    f.s->start_binance = [&](const st::ConnectionSettings&, const std::string&) -> korvid::Result<std::unique_ptr<tr::Venue>> {
      auto v = std::make_unique<ScriptVenue>();
      venue = v.get();
      return std::unique_ptr<tr::Venue>(std::move(v));
    };
    const kt::TradingPanelRef panel{1, 5, st::AccountRef{7, 1}, "BTCUSDT", std::nullopt};
    auto ctx = kt::trading_resolve_context(*f.s, panel.account, "BTCUSDT");
    ASSERT_TRUE(ctx);
    tr::OrderRequest r;
    r.account = ctx->account;
    r.connection_id = 7;
    r.symbol = "BTCUSDT";
    r.quantity = 1;
    r.kind = tr::OrderKind::Limit;
    r.price = 98;
    kt::trading_submit_order(*f.s, 1, panel, kt::order_actions::Place{r}, 100);
    ASSERT_TRUE(venue);
    // The script can be set only now, since the venue does not exist until the first order has
    // made the state start it.
    venue->on_cancel = c.answer;
    // Moves order 1 from 98 to 97. This is done as a cancel followed by a new order, so the
    // cancel's answer decides whether the new one may go out; otherwise both could fill.
    kt::trading_submit_order(*f.s, 1, panel, kt::order_actions::Modify{97, 1, 1}, 101);
    EXPECT_EQ(f.s->statuses.back(), (kt::PanelStatus{1, c.at_modify, c.at_modify_ok}));
    f.s->statuses.clear();
    // The late answer is made from the book's own copy of order 1, so it carries the right id and
    // quantity.
    if (c.later) venue->queued = c.later(*tr::book_find_order(f.s->book, 1), 102);
    kt::trading_pump(*f.s, {panel}, 102);
    kt::trading_pump(*f.s, {panel}, 103);
    // An empty text does not mean silence: the replacement's own progress may be reported. It
    // means that no line says the change failed.
    if (c.after.empty()) {
      for (const auto& s : f.s->statuses) EXPECT_EQ(s.text.find("не заменена"), std::string::npos) << s.text;
    } else {
      ASSERT_FALSE(f.s->statuses.empty());
      EXPECT_EQ(f.s->statuses.back(), (kt::PanelStatus{1, c.after, false}));
    }
    EXPECT_EQ(venue->placed.size(), c.placed);
  }
}

// A venue that fills market orders at once and hands out what a resync after a reconnect found.
struct ResyncVenue final : tr::Venue {
  int places = 0;
  std::vector<tr::VenueEvent> queued;
  bool resynced = false;
  std::string name() const override { return "resync"; }
  std::vector<tr::VenueEvent> place(const tr::Order& o, const tr::OrderInstrument&, uint64_t now) override {
    ++places;
    std::vector<tr::VenueEvent> out{tr::venue_events::Accepted{o.local_id, "v" + std::to_string(o.local_id), now}};
    // Limit and stop orders are accepted and left resting, so protective legs stay open after the
    // entry has filled.
    if (o.kind == tr::OrderKind::Market)
      out.push_back(tr::venue_events::Filled{o.local_id, o.quantity, 100, 0, now, std::nullopt, o.quantity});
    return out;
  }
  std::vector<tr::VenueEvent> cancel(const tr::Order& o, uint64_t now) override {
    return {tr::venue_events::Cancelled{o.local_id, now}};
  }
  std::vector<tr::VenueEvent> cancel_all(const std::string&, uint64_t, uint64_t) override { return {}; }
  std::vector<tr::VenueEvent> poll(const tr::OrderInstrument&, uint64_t) override { return std::exchange(queued, {}); }
  bool supports_stop_orders() const override { return true; }
  // True once for each resync, then false again until the test raises the flag.
  bool take_resynced() override { return std::exchange(resynced, false); }
};

TEST(VenueBinding, ProtectionLegGoneOverAReconnectIsPlacedAgain) {
  Fixture f(binance("k", "s"));
  ResyncVenue* venue = nullptr;
  f.s->start_binance = [&](const st::ConnectionSettings&, const std::string&) -> korvid::Result<std::unique_ptr<tr::Venue>> {
    auto v = std::make_unique<ResyncVenue>();
    venue = v.get();
    return std::unique_ptr<tr::Venue>(std::move(v));
  };
  st::TradingPanelSettings protect;
  protect.protection.enabled = true;
  protect.protection.templates = {st::ProtectionTemplate{"t", st::ProtectionSpec{st::ProtectionUnit::Percent, 2, 4, 0, 0, 0}}};
  // The protection settings travel in the panel ref. The other tests pass nullopt there and get no
  // protective orders.
  const kt::TradingPanelRef panel{1, 5, st::AccountRef{7, 1}, "BTCUSDT", protect};
  auto ctx = kt::trading_resolve_context(*f.s, panel.account, "BTCUSDT");
  ASSERT_TRUE(ctx);
  tr::OrderRequest r;
  r.account = ctx->account;
  r.connection_id = 7;
  r.symbol = "BTCUSDT";
  r.quantity = 1;
  r.tif = tr::TimeInForce::Ioc;
  kt::trading_submit_order(*f.s, 1, panel, kt::order_actions::Place{r}, 100);
  ASSERT_TRUE(venue);
  kt::trading_pump(*f.s, {panel}, 101);
  const tr::ProtectionState* p = tr::book_protection_state(f.s->book, {ctx->account, 7, "BTCUSDT"});
  ASSERT_TRUE(p && p->stop_link && p->take_link);
  // The entry, which filled at once, and then its stop and take.
  EXPECT_EQ(venue->places, 3);
  // Copied out, because the state is looked up again after the next pump and then names the new
  // stop.
  const uint32_t stop = *p->stop_link;

  // The stream was down; the exchange says the stop leg went without a fill.
  venue->queued = {tr::venue_events::Cancelled{stop, 102, true}};
  // Raised together with the queued cancel, so the state can tell a leg lost during the gap from
  // one cancelled on purpose.
  venue->resynced = true;
  f.s->book.notices.clear();
  kt::trading_pump(*f.s, {panel}, 102);
  p = tr::book_protection_state(f.s->book, {ctx->account, 7, "BTCUSDT"});
  ASSERT_TRUE(p && p->stop_link);
  EXPECT_NE(*p->stop_link, stop);
  EXPECT_EQ(venue->places, 4);  // the stop again, the take left alone
  // Goes through every status since the start: a leg lost this way must not be told as protection
  // taken off.
  for (const auto& st : f.s->statuses) EXPECT_EQ(st.text.find("Защита снята"), std::string::npos) << st.text;
}

// The venue books the exchange's positions under the account it was started with: the code
// the connection's orders carry, so its reports and the book's own fills meet on one key.
TEST(VenueBinding, BinancePositionReportsLandOnTheOrdersAccount) {
  struct Case {
    std::string code, account;
  };
  // An empty code becomes "binance-" with the connection id, and a padded one is trimmed. The same
  // result must be used for the start and for the orders.
  for (const auto& c : {Case{"", "binance-7"}, Case{" FUT1 ", "FUT1"}}) {
    SCOPED_TRACE(c.account);
    auto entry = binance("k", "s");
    entry.accounts.front().code = c.code;
    Fixture f(entry);
    // A value that no start would pass, so a start that never happened cannot be mistaken for one
    // with an empty account.
    std::string started_as = "(none)";
    f.s->start_binance = [&](const st::ConnectionSettings& conn,
                             const std::string& account) -> korvid::Result<std::unique_ptr<tr::Venue>> {
      started_as = account;
      auto v = std::make_unique<ResyncVenue>();
      // The report is booked under whatever account the state passed in, so a wrong code would put
      // the position on another key and the lookup below would miss it.
      v->queued = {tr::venue_events::PositionSnapshot{{account, conn.id}, "BTCUSDT", 2, 100, 101}};
      return std::unique_ptr<tr::Venue>(std::move(v));
    };
    // The account id is read from entry, which is fine, but the connection id has to be written as
    // 7: Fixture changed it only in its own copy.
    const kt::TradingPanelRef panel{1, 5, st::AccountRef{7, entry.accounts.front().id}, "BTCUSDT", std::nullopt};
    kt::trading_pump(*f.s, {panel}, 101);  // binds the venue
    kt::trading_pump(*f.s, {panel}, 102);  // its report arrives
    EXPECT_EQ(started_as, c.account);
    const tr::Position* p = tr::book_position(f.s->book, {c.account, 7, "BTCUSDT"});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->quantity, 2);
    // Nothing may be booked under the raw empty code, or one holding would be split over two keys.
    EXPECT_FALSE(tr::book_position(f.s->book, {"", 7, "BTCUSDT"}));
  }
}

}  // namespace
