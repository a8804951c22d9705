// What the exchange answers about orders it may no longer hold, through the trading pump as
// the program runs it: the Binance venue thread's step against the loopback exchange, the
// book and its protection step, over a simulated minute of ticks. An order the exchange does
// not hold leaves the list; no request repeats at a fixed pace; refusals are said once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "korvid/adapters/binance/rest.h"
#include "korvid/adapters/binance/venue.h"
#include "korvid/trading/panel_snapshot.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/trading/trading_state.h"
#include "support/fake_binance.h"
#include "support/manual_clock.h"
#include "support/printers.h"
#include "trading_fixture.h"

namespace tr = korvid::core::trading;
namespace kt = korvid::trading;
namespace st = korvid::settings;
namespace kb = korvid::adapters::binance;
using korvid::test::FakeRequest;
using korvid::test::FakeResponse;

namespace {

constexpr uint64_t kConn = 7;
constexpr uint64_t kStart = 1700000000;

// The exchange's answers per (method, local id): each is used once, the last one stays.
// Orders carry the exchange id 1000 + local id. Unscripted: a place is taken (a market
// order filled at 100), a lookup finds the order working, a cancel succeeds.
class Exchange {
 public:
  Exchange() {
    server.route("GET", "/fapi/v1/time", FakeResponse::json(R"({"serverTime":1700000000000})"));
    server.fallback([this](const FakeRequest& r) { return answer(r); });
  }
  void script(const std::string& method, uint32_t id, std::vector<FakeResponse> answers) {
    std::lock_guard lock(mutex_);
    auto& q = answers_[{method, id}];
    q.insert(q.end(), answers.begin(), answers.end());
  }
  void positions(const std::string& amount) {
    server.route("GET", "/fapi/v2/positionRisk",
                 FakeResponse::json(R"([{"symbol":"BTCUSDT","positionAmt":")" + amount + R"(","entryPrice":"100"}])"));
  }
  size_t count(const std::string& method) const { return server.count(method, "/fapi/v1/order"); }
  // Every reduce-only order is refused with -2022, as for a position the exchange does not hold.
  std::atomic<bool> refuse_reduce_only{false};

  korvid::test::FakeHttpServer server{std::chrono::seconds(120)};

 private:
  static uint32_t order_of(const FakeRequest& r) {
    if (auto v = r.param("orderId")) return static_cast<uint32_t>(std::stoul(*v) - 1000);
    for (const char* k : {"origClientOrderId", "newClientOrderId"})
      if (auto v = r.param(k)) return kb::local_id_from_client_order_id(*v).value_or(0);
    return 0;
  }
  FakeResponse answer(const FakeRequest& r) {
    if (r.path != "/fapi/v1/order") return FakeResponse::json(R"({"code":-1,"msg":"no route"})", 404);
    const uint32_t id = order_of(r);
    if (r.method == "POST" && refuse_reduce_only && r.param("reduceOnly") == "true")
      return FakeResponse::json(R"({"code":-2022,"msg":"ReduceOnly Order is rejected."})", 400);
    {
      std::lock_guard lock(mutex_);
      auto it = answers_.find({r.method, id});
      if (it != answers_.end() && !it->second.empty()) {
        FakeResponse a = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        return a;
      }
    }
    const std::string oid = std::to_string(1000 + id);
    if (r.method == "POST" && r.param("type") == "MARKET")
      return FakeResponse::json(R"({"orderId":)" + oid + R"(,"status":"FILLED","executedQty":"1","avgPrice":"100"})");
    if (r.method == "DELETE") return FakeResponse::json(R"({"orderId":)" + oid + R"(,"status":"CANCELED"})");
    return FakeResponse::json(R"({"orderId":)" + oid + R"(,"status":"NEW"})");
  }
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, uint32_t>, std::deque<FakeResponse>> answers_;  // guarded by mutex_
};

FakeResponse unknown_order() { return FakeResponse::json(R"({"code":-2011,"msg":"Unknown order sent."})", 400); }
FakeResponse no_such_order() { return FakeResponse::json(R"({"code":-2013,"msg":"Order does not exist."})", 400); }
FakeResponse down() { return FakeResponse::json("<html>bad gateway</html>", 502); }
FakeResponse internal_error() {
  return FakeResponse::json(R"({"code":-1001,"msg":"Internal error; unable to process your request. Please try again."})",
                            503);
}
FakeResponse status(uint32_t id, const std::string& s, const std::string& rest = "") {
  return FakeResponse::json(R"({"orderId":)" + std::to_string(1000 + id) + R"(,"status":")" + s + "\"" + rest + "}");
}

// The Binance venue with its thread's step run at once on the test's thread: each command's
// answers wait for the next poll, as they would on the real venue's queue.
class StepVenue final : public tr::Venue {
 public:
  StepVenue(const std::string& base, const korvid::Clock& clock) {
    kb::Endpoints e;
    e.futures_rest = base;
    client_.emplace(std::move(kb::binance_client_new(korvid::adapters::BinanceMarket::Futures, "k", "s", clock, e).value()));
    state_.account = tr::AccountRef{"binance-7", kConn};
  }
  std::string name() const override { return "binance"; }
  std::vector<tr::VenueEvent> place(const tr::Order& o, const tr::OrderInstrument& i, uint64_t) override {
    return run(kb::VenuePlace{o, i.qty_decimals, i.price_decimals});
  }
  std::vector<tr::VenueEvent> cancel(const tr::Order& o, uint64_t) override { return run(kb::VenueCancel{o}); }
  std::vector<tr::VenueEvent> cancel_all(const std::string&, uint64_t, uint64_t) override { return {}; }
  std::vector<tr::VenueEvent> poll(const tr::OrderInstrument&, uint64_t) override {
    delivered_ = std::exchange(resynced_, false);
    return std::exchange(queued_, {});
  }
  bool supports_stop_orders() const override { return true; }
  bool take_resynced() override { return std::exchange(delivered_, false); }
  std::optional<std::string> stale_reason() const override { return state_.reads->stale(); }
  std::vector<std::string> take_said() override { return state_.reads->take_said(); }
  // A gate of the test's own, on a clock the test moves, in place of the process's.
  void use_gate(kb::RateLimitGate& gate) { client_->gate = &gate; }
  // The user stream came back: the open orders are read, then the lookups they leave run, as
  // the venue thread runs them while no command waits.
  void reconnect() {
    run(kb::VenueResync{});
    while (!state_.lookups.empty()) {
      const size_t left = state_.lookups.size();
      for (auto& e : kb::venue_lookup_step(*client_, state_)) queued_.push_back(std::move(e));
      if (state_.lookups.size() >= left) break;  // the gate is closed: the thread would wait
    }
    resynced_ = true;
  }

 private:
  std::vector<tr::VenueEvent> run(const kb::VenueCommand& c) {
    for (auto& e : kb::venue_thread_step(*client_, state_, c)) queued_.push_back(std::move(e));
    return {};
  }
  std::optional<kb::BinanceClient> client_;
  kb::VenueThreadState state_;
  std::vector<tr::VenueEvent> queued_;
  bool resynced_ = false, delivered_ = false;
};

// A Binance futures connection with a trading panel of BTCUSDT protected 2 % / 4 %.
struct Desk {
  Exchange exchange;
  korvid::ManualClock clock;
  StepVenue* venue = nullptr;
  std::unique_ptr<kt::TradingState> s;
  kt::TradingPanelRef panel;
  uint64_t now = kStart;

  Desk() {
    clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(kStart)));
    auto c = st::default_connection_entry(st::ConnectionKind::Binance, st::ConnectionMarket::Futures);
    c.id = kConn;
    c.api_key = "k";
    c.api_secret = "s";
    s = korvid::testing::trading_state_over({c}, "korvid-venue-answers-unused");
    {
      auto m = s->handles.market_store->write();
      auto& market = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "BTCUSDT", "");
      korvid::core::book_replace_sides(market.partial_book, {{99, 5}}, {{100, 5}}, 1);
    }
    s->start_binance = [this](const st::ConnectionSettings&, const std::string&) -> korvid::Result<std::unique_ptr<tr::Venue>> {
      auto v = std::make_unique<StepVenue>(exchange.server.base(), clock);
      venue = v.get();
      return std::unique_ptr<tr::Venue>(std::move(v));
    };
    st::TradingPanelSettings protect;
    protect.protection.enabled = true;
    protect.protection.templates = {
        st::ProtectionTemplate{"t", st::ProtectionSpec{st::ProtectionUnit::Percent, 2, 4, 0, 0, 0}}};
    panel = kt::TradingPanelRef{1, 5, st::AccountRef{kConn, c.accounts.front().id}, "BTCUSDT", protect};
  }
  std::string account() { return kt::trading_resolve_context(*s, panel.account, "BTCUSDT")->account; }
  tr::PositionKey key() { return {account(), kConn, "BTCUSDT"}; }
  void submit(kt::OrderAction a) { kt::trading_submit_order(*s, panel.panel_id, panel, std::move(a), now); }
  // Two ticks a second, as the UI runs the pump.
  void run_for(uint64_t seconds, const std::function<void()>& each_second = {}) {
    for (uint64_t i = 0; i < seconds; ++i) {
      kt::trading_pump(*s, {panel}, now);
      kt::trading_pump(*s, {panel}, now);
      ++now;
      clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(now)));
      if (each_second) each_second();
    }
  }
  // A buy of 1 on the panel's account: at market (IOC), or a limit (GTC) at `price`.
  tr::OrderRequest buy(std::optional<double> price = std::nullopt) {
    tr::OrderRequest r;
    r.account = account();
    r.connection_id = kConn;
    r.symbol = "BTCUSDT";
    r.quantity = 1;
    r.tif = price ? tr::TimeInForce::Gtc : tr::TimeInForce::Ioc;
    if (price) r.kind = tr::OrderKind::Limit;
    r.price = price;
    return r;
  }
  // A protected market buy of 1 filled at 100 (its stop and take resting), and a limit buy at 95.
  void open_position() {
    submit(kt::order_actions::Place{buy()});
    run_for(2);
    submit(kt::order_actions::Place{buy(95)});
    run_for(2);
    s->statuses.clear();
  }
  tr::OrderStatus status_of(uint32_t id) { return tr::book_find_order(s->book, id)->status; }
  // Lines that came together are said in one status, joined by "; ".
  static bool says(const std::string& status, const std::string& text) {
    for (size_t from = 0;;) {
      const size_t end = status.find("; ", from);
      if (status.compare(from, end == std::string::npos ? std::string::npos : end - from, text) == 0) return true;
      if (end == std::string::npos) return false;
      from = end + 2;
    }
  }
  size_t said(const std::string& text) {
    return static_cast<size_t>(std::count_if(s->statuses.begin(), s->statuses.end(),
                                             [&](const kt::PanelStatus& p) { return says(p.text, text); }));
  }
};

// Local ids: the entry 1, its stop 2 and take 3, the resting limit buy 4.
constexpr uint32_t kStop = 2, kTake = 3, kLimit = 4;

TEST(VenueAnswers, OrdersTheExchangeDoesNotHoldLeaveTheListAndNothingRepeats) {
  using S = tr::OrderStatus;
  struct Row {
    const char* name;
    std::map<std::pair<std::string, uint32_t>, std::vector<FakeResponse>> answers;
    const char* position;   // the exchange's position at the reconnect; none: no reconnect
    bool cancel_limit;      // the trader cancels the limit buy (before the reconnect, 2 s earlier)
    S stop, take, limit;    // at the end of the minute
    size_t deletes, lookups;
    std::vector<std::string> said;  // each said exactly once, the last one last
    bool protected_still;
    bool limit_gone;  // the limit buy booked as not held by the exchange
    size_t later = 0;  // requests in the minute after
  };
  const std::string gone_all = "Заявок 2, 3, 4 нет на бирже — убраны из списка";
  const std::string legs_gone = "Защита снята: стопа и тейка на бирже больше нет";
  const Row rows[] = {
      {"reconnect: none held, position flat",
       {{{"GET", kStop}, {no_such_order()}}, {{"GET", kTake}, {no_such_order()}}, {{"GET", kLimit}, {no_such_order()}}},
       "0", false, S::Cancelled, S::Cancelled, S::Cancelled, 0, 3,
       {gone_all, "Защита снята: позиция закрыта"}, false, true},
      {"reconnect: none held, position kept",
       {{{"GET", kStop}, {no_such_order()}}, {{"GET", kTake}, {no_such_order()}}, {{"GET", kLimit}, {no_such_order()}}},
       "1", false, S::Cancelled, S::Cancelled, S::Cancelled, 0, 3, {gone_all, legs_gone}, false, true},
      {"reconnect: the stop not held, the take there: it is cancelled",
       {{{"GET", kStop}, {no_such_order()}}},
       "1", false, S::Cancelled, S::Cancelled, S::Active, 1, 3,
       {"Заявки 2 нет на бирже — убрана из списка", legs_gone}, false, false},
      {"reconnect unanswered, position flat: the legs' cancels answered -2011 then -2013",
       {{{"GET", kStop}, {down(), no_such_order()}},
        {{"GET", kTake}, {down(), no_such_order()}},
        {{"GET", kLimit}, {down()}},
        {{"DELETE", kStop}, {unknown_order()}},
        {{"DELETE", kTake}, {unknown_order()}}},
       "0", false, S::Cancelled, S::Cancelled, S::Active, 2, 5, {"Защита снята: позиция закрыта"}, false, false},
      {"cancel answered -2011 then -2013",
       {{{"DELETE", kLimit}, {unknown_order()}}, {{"GET", kLimit}, {no_such_order()}}},
       nullptr, true, S::Active, S::Active, S::Cancelled, 1, 1, {"Заявки 4 нет на бирже — убрана из списка"}, true, true},
      {"cancel answered -2011 then CANCELED",
       {{{"DELETE", kLimit}, {unknown_order()}}, {{"GET", kLimit}, {status(kLimit, "CANCELED")}}},
       nullptr, true, S::Active, S::Active, S::Cancelled, 1, 1, {}, true, false},
      {"cancel answered -2011 then FILLED: the protection follows the larger position",
       {{{"DELETE", kLimit}, {unknown_order()}},
        {{"GET", kLimit}, {status(kLimit, "FILLED", R"(,"executedQty":"1","avgPrice":"95")")}}},
       nullptr, true, S::Cancelled, S::Cancelled, S::Filled, 3, 1, {}, true, false},
      {"the exchange unreachable, then back: the legs' cancels tried again with a growing pause",
       {{{"GET", kStop}, {down()}},
        {{"GET", kTake}, {down()}},
        {{"GET", kLimit}, {down()}},
        {{"DELETE", kStop}, {down(), down(), down(), down(), down(), status(kStop, "CANCELED")}},
        {{"DELETE", kTake}, {down(), down(), down(), down(), down(), status(kTake, "CANCELED")}}},
       "0", false, S::Cancelled, S::Cancelled, S::Active, 12, 13,
       {"Защита снята: позиция закрыта", "Не сняты 2 заявки (2, 3): нет связи с биржей", "Снято заявок: 2"}, false,
       false},
      // Each leg's cancel at 0, 1, 3, 7, 15 and 31 s, then at 61 and 91 s: never at a fixed pace.
      {"the exchange unreachable all along: the legs' cancels wait 1, 2, 4, 8, 16, then 30 s",
       {{{"GET", kStop}, {down()}},
        {{"GET", kTake}, {down()}},
        {{"GET", kLimit}, {down()}},
        {{"DELETE", kStop}, {down()}},
        {{"DELETE", kTake}, {down()}}},
       "0", false, S::Active, S::Active, S::Active, 12, 15,
       {"Защита снята: позиция закрыта", "Не сняты 2 заявки (2, 3): нет связи с биржей"}, false, false, 8},
      {"the trader's cancel refused, then the exchange drops the order while the stream is down",
       {{{"DELETE", kLimit}, {internal_error()}}, {{"GET", kLimit}, {no_such_order()}}},
       "1", true, S::Active, S::Active, S::Cancelled, 1, 3,
       {"Заявка 4 не снята: биржа отказала (код -1001)", "Заявки 4 нет на бирже — убрана из списка"}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desk d;
    d.exchange.positions("1");
    d.open_position();
    ASSERT_TRUE(d.venue);
    const tr::ProtectionState* p = tr::book_protection_state(d.s->book, d.key());
    ASSERT_TRUE(p && p->stop_link == kStop && p->take_link == kTake);
    ASSERT_EQ(d.status_of(kLimit), S::Active);
    const size_t deletes = d.exchange.count("DELETE"), lookups = d.exchange.count("GET");

    for (const auto& [at, answers] : row.answers) d.exchange.script(at.first, at.second, answers);
    uint64_t minute = 60;
    if (row.cancel_limit) {
      d.submit(kt::order_actions::Cancel{kLimit});
      d.run_for(2);
      minute -= 2;
    }
    if (row.position) {
      d.exchange.positions(row.position);
      d.venue->reconnect();
    }
    d.run_for(minute);

    EXPECT_EQ(d.status_of(kStop), row.stop);
    EXPECT_EQ(d.status_of(kTake), row.take);
    EXPECT_EQ(d.status_of(kLimit), row.limit);
    EXPECT_EQ(d.exchange.count("DELETE") - deletes, row.deletes);
    EXPECT_EQ(d.exchange.count("GET") - lookups, row.lookups);
    EXPECT_EQ(tr::book_protection_state(d.s->book, d.key()) != nullptr, row.protected_still);
    for (const auto& text : row.said) EXPECT_EQ(d.said(text), 1u) << text;
    if (!row.said.empty()) {
      ASSERT_FALSE(d.s->statuses.empty());
      EXPECT_TRUE(Desk::says(d.s->statuses.back().text, row.said.back()))
          << d.s->statuses.back().text << ": what the panel's line shows at the end";
    }
    // The gone notice and the protection's end come in the same tick: one line says both, or
    // the second would hide the first at once.
    if (row.said.size() == 2 && row.said[0].find("нет на бирже") != std::string::npos) {
      EXPECT_EQ(d.s->statuses.back().text, row.said[0] + "; " + row.said[1]);
    }
    // A refusal is said once, however often the cancel is tried again.
    const auto refusal = [](const std::string& t) { return t.find("не снят") != std::string::npos; };
    EXPECT_EQ(std::count_if(d.s->statuses.begin(), d.s->statuses.end(), [&](const auto& p) { return refusal(p.text); }),
              std::count_if(row.said.begin(), row.said.end(), refusal));
    EXPECT_EQ(tr::book_find_order(d.s->book, kLimit)->reason, row.limit_gone ? tr::kOrderGoneReason : "");
    EXPECT_EQ(tr::book_find_order(d.s->book, kLimit)->gone, row.limit_gone);
    // Nothing is asked once the minute has settled it.
    const size_t settled = d.exchange.count("DELETE") + d.exchange.count("GET");
    d.run_for(60);
    EXPECT_EQ(d.exchange.count("DELETE") + d.exchange.count("GET") - settled, row.later);
    // Another reconnect asks for the orders still open and for none that ended.
    const auto& all = d.s->book.orders.all();
    const size_t open = static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const auto& o) {
      return tr::order_is_open(o.second) || o.second.status == S::Unknown;
    }));
    const size_t asked = d.exchange.count("GET");
    d.venue->reconnect();
    EXPECT_EQ(d.exchange.count("GET") - asked, open);
  }
}

// A limit buy whose place and lookup went unanswered is of unknown fate: it stays on the
// panel's list marked so, and the trader may cancel it (by the id the program gave it); once
// a lookup answers, the same row shows what the exchange holds.
TEST(VenueAnswers, AnOrderOfUnknownFateStaysListedUntilItsLookupAnswers) {
  using S = tr::OrderStatus;
  struct Row {
    const char* name;
    bool cancel_first;  // the trader cancels before the stream comes back
    S end;
  };
  const Row rows[] = {
      {"the lookup answers at the reconnect", false, S::Active},
      {"the trader cancels it first", true, S::Cancelled},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desk d;
    d.exchange.script("POST", 1, {down()});
    d.exchange.script("GET", 1, {down(), status(1, "NEW")});
    d.submit(kt::order_actions::Place{d.buy(95)});
    d.run_for(6);
    ASSERT_EQ(d.status_of(1), S::Unknown);
    auto snap = kt::panel_trading_snapshot(*d.s, d.panel, "BTCUSDT");
    ASSERT_EQ(snap.orders.size(), 1u);
    EXPECT_EQ(kt::open_order_row_text(snap.orders[0], 3, 1), "#1 BUY 1 × 95.00 · состояние неизвестно");
    if (row.cancel_first) {
      d.submit(kt::order_actions::Cancel{1});
      const auto reqs = d.exchange.server.requests();
      ASSERT_FALSE(reqs.empty());
      EXPECT_EQ(reqs.back().method, "DELETE");
      EXPECT_TRUE(reqs.back().param("origClientOrderId").has_value()) << "no exchange id yet: the program's own";
    } else {
      d.venue->reconnect();
    }
    d.run_for(2);
    EXPECT_EQ(d.status_of(1), row.end);
    snap = kt::panel_trading_snapshot(*d.s, d.panel, "BTCUSDT");
    if (row.end == S::Active) {
      ASSERT_EQ(snap.orders.size(), 1u);
      EXPECT_EQ(snap.orders[0].local_id, 1u);
      EXPECT_EQ(kt::open_order_row_text(snap.orders[0], 3, 1), "#1 BUY 1 × 95.00");
    } else {
      EXPECT_TRUE(snap.orders.empty());
    }
  }
}

// A read at the stream's open that fails (a position of NaN, an object for a list, HTML, a cut
// answer, a connection closed mid-answer, a 418) changes nothing the panel shows; the panel says
// it may be stale and why until a read succeeds. A position of NaN is such a failure, not a flat
// position. After a 418 no read goes until its pause is over, and the line stays meanwhile.
TEST(VenueAnswers, AFailedReadAtAnOpenIsSaidOnThePanelUntilOneSucceeds) {
  struct Row {
    const char* name;
    const char* path;
    FakeResponse answer;
    const char* why;  // how the line begins after "Может быть устаревшим — "
  };
  // The head announces the whole list, then the connection closes a few bytes in.
  FakeResponse closed = FakeResponse::json(R"([{"symbol":"BTCUSDT","positionAmt":"1","entryPrice":"100"}])");
  closed.drop_after = 3;
  FakeResponse banned = FakeResponse::json(R"({"code":-1003,"msg":"Way too many requests; IP banned."})", 418);
  banned.headers.emplace_back("Retry-After", "120");
  const Row rows[] = {
      {"a position of NaN", "/fapi/v2/positionRisk",
       FakeResponse::json(R"([{"symbol":"BTCUSDT","positionAmt":"NaN","entryPrice":"100"}])"),
       "позиции не получены: ответ: позиция BTCUSDT не прочитана"},
      {"positions as an object", "/fapi/v2/positionRisk", FakeResponse::json(R"({"symbol":"BTCUSDT"})"),
       "позиции не получены: ответ: позиции не списком"},
      {"open orders as HTML", "/fapi/v1/openOrders", down(), "открытые заявки не получены: ответ: <html>bad gateway"},
      {"open orders cut", "/fapi/v1/openOrders", FakeResponse::json(R"([{"orderId":1,)"),
       "открытые заявки не получены: ответ: "},
      {"positions' connection closed", "/fapi/v2/positionRisk", closed, "позиции не получены: "},
      {"open orders' connection closed", "/fapi/v1/openOrders", closed, "открытые заявки не получены: "},
      {"open orders answered 418", "/fapi/v1/openOrders", banned, "открытые заявки не получены: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Desk d;
    d.exchange.server.route("GET", "/fapi/v1/openOrders", FakeResponse::json("[]"));
    d.exchange.positions("1");
    d.open_position();
    korvid::ManualClock gate_clock;
    kb::RateLimitGate gate(gate_clock);
    d.venue->use_gate(gate);
    d.venue->reconnect();
    d.run_for(1);
    EXPECT_EQ(kt::panel_trading_snapshot(*d.s, d.panel, "BTCUSDT").stale, std::nullopt);

    d.exchange.server.route("GET", row.path, row.answer);
    d.venue->reconnect();
    d.run_for(1);
    auto stale_said = [&] {
      const auto snap = kt::panel_trading_snapshot(*d.s, d.panel, "BTCUSDT");
      EXPECT_DOUBLE_EQ(snap.position.quantity, 1);
      const std::string line = kt::stale_line(snap).value_or("");
      EXPECT_EQ(line.rfind(std::string("Может быть устаревшим — ") + row.why, 0), 0u) << line;
    };
    stale_said();

    d.exchange.server.route("GET", "/fapi/v1/openOrders", FakeResponse::json("[]"));
    d.exchange.positions("1");
    if (row.answer.status == 418) {
      // The pause holds every read: the next open reads nothing, and the line stays.
      const size_t asked = d.exchange.server.count("GET", "/fapi/v1/openOrders");
      d.venue->reconnect();
      d.run_for(1);
      EXPECT_EQ(d.exchange.server.count("GET", "/fapi/v1/openOrders"), asked);
      stale_said();
    }
    gate_clock.advance(std::chrono::seconds(121));
    d.venue->reconnect();
    d.run_for(1);
    EXPECT_EQ(kt::panel_trading_snapshot(*d.s, d.panel, "BTCUSDT").stale, std::nullopt);
  }
}

// An open order whose limit price cannot be read is not listed (not as a market order either):
// the panel hears it once, however often the exchange lists it.
TEST(VenueAnswers, AnUnreadableOpenOrderIsSaidOnceOnThePanelAndNotListed) {
  Desk d;
  d.exchange.positions("1");
  d.open_position();
  const size_t listed = tr::book_listed_orders(d.s->book, d.key()).size();
  d.exchange.server.route(
      "GET", "/fapi/v1/openOrders",
      FakeResponse::json(R"([{"orderId":77,"symbol":"BTCUSDT","status":"NEW","clientOrderId":"web","price":"NaN",)"
                         R"("origQty":"0.010","executedQty":"0","type":"LIMIT","side":"BUY","time":1700000000000}])"));
  for (int open = 0; open < 3; ++open) {
    d.venue->reconnect();
    d.run_for(1);
  }
  EXPECT_EQ(tr::book_listed_orders(d.s->book, d.key()).size(), listed);
  for (const tr::Order* o : tr::book_listed_orders(d.s->book, d.key())) EXPECT_NE(o->venue_order_id, "77");
  EXPECT_EQ(d.said("заявка биржи 77 не прочитана: цена"), 1u);
}

// The exchange refuses every protection leg (-2022): over a minute of ticks the legs are
// posted a few times after growing pauses, not twice a second; the panel hears the refusal
// once per leg in the program's words, never that the protection stands, and shows no stop.
TEST(VenueAnswers, RefusedProtectionLegsAreTriedAFewTimesAndSaidOnce) {
  Desk d;
  d.exchange.refuse_reduce_only = true;
  d.submit(kt::order_actions::Place{d.buy()});
  d.run_for(60);
  // The entry, then stop and take at once, after 10 s and after 20 s more.
  EXPECT_EQ(d.exchange.count("POST"), 1u + 3u * 2u);
  EXPECT_EQ(d.said("Защита не встала: биржа не приняла стоп, позиция без стопа"), 1u);
  EXPECT_EQ(d.said("Защита не встала: биржа не приняла тейк, позиция без тейка"), 1u);
  for (const auto& p : d.s->statuses) {
    EXPECT_EQ(p.text.find("Защита взведена"), std::string::npos) << p.text;
    EXPECT_EQ(p.text.find("Стоп передвинут"), std::string::npos) << p.text;
  }
  const auto snap = kt::panel_trading_snapshot(*d.s, d.panel, "BTCUSDT");
  EXPECT_FALSE(snap.stop_price.has_value());
  EXPECT_FALSE(snap.take_price.has_value());
  const size_t posts = d.exchange.count("POST");
  d.run_for(60);
  EXPECT_EQ(d.exchange.count("POST"), posts) << "the last try spent, the legs wait for a change";
}

}  // namespace

namespace {

// Trailing over a rising price while the exchange refuses every cancel of the stop (-1001):
// the old stop stays the only one at the exchange (a new one goes only once it is cancelled),
// the refusal is said once and its cancel asked again at growing pauses, never "Стоп передвинут".
TEST(VenueAnswers, ATrailingStopWhoseCancelIsRefusedStaysTheOnlyStop) {
  Desk d;
  d.panel.trading->protection.templates = {
      st::ProtectionTemplate{"t", st::ProtectionSpec{st::ProtectionUnit::Percent, 0, 0, 0, 1, 0}}};
  uint64_t trade = 0;
  auto last = [&](double price) {
    auto m = d.s->handles.market_store->write();
    auto& market = korvid::core::market_store_entry(*m, korvid::core::MarketSource::BinanceFutures, "BTCUSDT", "");
    market.tick_size = 0.1;
    market.price_precision = 1;
    korvid::core::print_ring_push(market.prints, korvid::core::TradePrint{++trade, price, 1, 1}, 0);
  };
  last(100);
  d.exchange.script("DELETE", kStop, {internal_error()});
  d.submit(kt::order_actions::Place{d.buy()});
  d.run_for(2);
  ASSERT_EQ(d.status_of(kStop), tr::OrderStatus::Active);
  auto stop_posts = [&] {
    size_t n = 0;
    for (const auto& r : d.exchange.server.requests())
      n += r.method == "POST" && r.path == "/fapi/v1/order" && r.param("type") == "STOP_MARKET";
    return n;
  };
  ASSERT_EQ(stop_posts(), 1u);
  double price = 100;
  d.run_for(30, [&] { last(price += 1); });
  EXPECT_EQ(stop_posts(), 1u) << "never a second stop while the first one works";
  EXPECT_EQ(d.status_of(kStop), tr::OrderStatus::Active);
  const size_t deletes = d.exchange.count("DELETE");
  EXPECT_GE(deletes, 3u);
  EXPECT_LE(deletes, 7u) << "asked again at growing pauses, not at every tick";
  EXPECT_EQ(d.said("Заявка 2 не снята: биржа отказала (код -1001)"), 1u);
  EXPECT_EQ(d.said("Стоп передвинут"), 0u);
  for (const auto& p : d.s->statuses) EXPECT_EQ(p.text.find("Стоп передвинут"), std::string::npos) << p.text;
}

}  // namespace
