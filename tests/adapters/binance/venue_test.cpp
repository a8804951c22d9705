// User-data messages, the venue thread's outcome mapping and the user-data stream against
// the loopback fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "korvid/adapters/binance/user_stream.h"
#include "korvid/adapters/binance/venue.h"
#include "korvid/runtime/task.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_clock.h"

namespace kb = korvid::adapters::binance;
namespace tr = korvid::core::trading;
using namespace tr::venue_events;
using korvid::adapters::BinanceMarket;
using korvid::test::FakeResponse;
using korvid::testing::ScopedEnv;

namespace {

const tr::AccountRef kAccount{"main", 5};

// "TAG7" stands for this run's client id of local id 7.
std::string order_update(std::string fields) {
  for (size_t at; (at = fields.find("\"TAG")) != std::string::npos;) fields.replace(at + 1, 3, kb::binance_run_tag() + "-");
  return R"({"e":"ORDER_TRADE_UPDATE","T":1700000000500,"o":{"s":"BTCUSDT",)" + fields + "}}";
}

// Waits for another thread (not for time): bounded polling.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 5000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

tr::Order order(uint32_t id) {
  tr::Order o;
  o.local_id = id;
  o.symbol = "BTCUSDT";
  o.quantity = 1;
  return o;
}

}  // namespace

TEST(UserEvents, OrderUpdates) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<tr::VenueEvent> want;
  };
  const Case cases[] = {
      {"new", order_update(R"("c":"TAG7","X":"NEW","i":123,"T":1700000001000)"), {Accepted{7, "123", 1700000001}}},
      {"no T uses the default time", order_update(R"("c":"TAG7","X":"NEW")"), {Accepted{7, std::nullopt, 99}}},
      {"fill in USDT",
       order_update(R"("c":"TAG7","X":"FILLED","l":"0.5","L":"100","n":"0.01","N":"USDT","t":77,"z":"1.5","T":2000)"),
       {Filled{7, 0.5, 100, 0.01, 2, "77", 1.5}}},
      {"fill fee in BNB",
       order_update(R"("c":"TAG7","X":"PARTIALLY_FILLED","l":"0.5","L":"100","n":"1","N":"BNB","T":2000)"),
       {Filled{7, 0.5, 100, 0, 2, std::nullopt}}},
      {"zero last fill", order_update(R"("c":"TAG7","X":"PARTIALLY_FILLED","l":"0","L":"100","T":2000)"), {}},
      {"cancel", order_update(R"("c":"TAG7","X":"EXPIRED","T":2000)"), {Cancelled{7, 2}}},
      {"reject", order_update(R"("c":"TAG7","X":"REJECTED","T":2000)"), {Rejected{7, "биржа отклонила заявку", 2}}},
      {"foreign order", order_update(R"("c":"web_123","X":"NEW")"), {}},
      {"an order placed elsewhere, in full: held",
       order_update(
           R"("c":"web_9","i":55,"S":"SELL","o":"STOP","X":"PARTIALLY_FILLED","q":"0.02","z":"0.01","p":"48900","sp":"49000","R":true,"T":2000)"),
       {Held{kAccount, "BTCUSDT", "55", 48900, 49000, 0.02, 0.01, tr::OrderSide::Sell, tr::OrderKind::StopLimit,
             tr::OrderStatus::PartiallyFilled, true, false, 2}}},
      {"an earlier run's order", order_update(R"("c":"zelk7","X":"NEW")"), {}},
      {"no status", order_update(R"("c":"TAG7")"), {}},
      {"positions",
       R"({"e":"ACCOUNT_UPDATE","T":3000,"a":{"P":[{"s":"BTCUSDT","pa":"-0.5","ep":"100"},{"pa":"1"},{"s":"ETHUSDT","pa":"x"}]}})",
       {PositionSnapshot{kAccount, "BTCUSDT", -0.5, 100, 3}, PositionSnapshot{kAccount, "ETHUSDT", 0, 0, 3}}},
      {"junk", "{", {}},
      {"other event", R"({"e":"MARGIN_CALL"})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = kb::user_event_parse(c.text, kAccount, 99);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << tr::debug_text(got[i]);
  }
}

class VenueFixture : public ::testing::Test {
 protected:
  void SetUp() override { rest.route("GET", "/fapi/v1/time", FakeResponse::json(R"({"serverTime":1700000000000})")); }
  std::vector<tr::VenueEvent> drain(tr::Venue& v, size_t n) {
    std::vector<tr::VenueEvent> got;
    eventually([&] {
      for (auto& e : v.poll({}, 0)) got.push_back(std::move(e));
      return got.size() >= n;
    });
    return got;
  }
  // A client of the loopback exchange's REST side.
  kb::BinanceResult<kb::BinanceClient> rest_client(const korvid::Clock& clock = korvid::system_clock()) {
    kb::Endpoints endpoints;
    endpoints.futures_rest = rest.base();
    return kb::binance_client_new(BinanceMarket::Futures, "k", "s", clock, endpoints);
  }
  kb::UserStreamArgs stream_args(korvid::rt::WatchReceiver<bool> stop, korvid::rt::TestClock& clock) {
    kb::UserStreamArgs args(std::move(stop));
    args.key = "k";
    args.secret = "s";
    args.account = kAccount;
    args.clock = &clock;
    args.endpoints.futures_rest = rest.base();
    args.endpoints.futures_ws = ws.base();
    return args;
  }
  // The loopback work runs in slices of real time; the stream's waits move only with its clock.
  template <class Pred>
  static bool run_slices(boost::asio::io_context& ioc, Pred pred) {
    for (int i = 0; i < 2500; ++i) {  // bounded: 2500 slices of 2 ms
      ioc.restart();
      ioc.run_for(std::chrono::milliseconds(2));
      if (pred()) return true;
    }
    return false;
  }
  korvid::test::FakeHttpServer rest;
  korvid::test::FakeWsServer ws;
  // The venue reads its endpoints from the environment when it is made.
  std::optional<ScopedEnv> rest_env{std::in_place, "KORVID_BINANCE_FUTURES_REST", rest.base().c_str()};
  ScopedEnv ws_env{"KORVID_BINANCE_FUTURES_WS", ws.base().c_str()};
};

TEST_F(VenueFixture, CreationRefusals) {
  EXPECT_EQ(kb::binance_venue_new(BinanceMarket::Spot, "k", "s", kAccount).error().text, "спот не входит в этот шаг");
  EXPECT_EQ(kb::binance_venue_new(BinanceMarket::Futures, "", "", kAccount).error().kind,
            kb::BinanceError::Kind::NoKeys);
}

TEST_F(VenueFixture, PlaceAndCancelOutcomes) {
  auto venue = kb::binance_venue_new(BinanceMarket::Futures, "k", "s", kAccount, false);
  ASSERT_TRUE(venue.ok());
  tr::Venue& v = *venue.value();
  EXPECT_EQ(v.name(), "binance");
  EXPECT_TRUE(v.supports_stop_orders());

  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":1,"status":"NEW"})"));
  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"code":-2019,"msg":"Margin is insufficient."})", 400));
  // No answer that says what happened: the order is looked up, never sent again.
  rest.script("POST", "/fapi/v1/order", FakeResponse::json("<html>bad gateway</html>", 502));
  rest.script("GET", "/fapi/v1/order",
              FakeResponse::json(R"({"orderId":33,"status":"FILLED","executedQty":"1","avgPrice":"100"})"));
  rest.script("POST", "/fapi/v1/order", FakeResponse::json("<html>bad gateway</html>", 502));
  rest.script("GET", "/fapi/v1/order", FakeResponse::json("<html>bad gateway</html>", 502));
  for (uint32_t id : {1, 2, 3, 6}) EXPECT_TRUE(v.place(order(id), {}, 0).empty());
  auto got = drain(v, 5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(std::get<Accepted>(got[0]).local_id, 1u);  // served in order
  EXPECT_EQ(std::get<Rejected>(got[1]).reason, "биржа -2019: Margin is insufficient.");
  EXPECT_EQ(std::get<Accepted>(got[2]).venue_order_id, "33");
  const auto& fill = std::get<Filled>(got[3]);
  EXPECT_EQ(fill.local_id, 3u);
  EXPECT_EQ(fill.cumulative, 1.0);
  EXPECT_EQ(std::get<Lost>(got[4]).local_id, 6u);  // nobody can say: state unknown
  EXPECT_EQ(rest.count("POST", "/fapi/v1/order"), 4u);
  const auto query = rest.requests();
  EXPECT_EQ(std::count_if(query.begin(), query.end(),
                          [](const auto& r) {
                            return r.method == "GET" && r.path == "/fapi/v1/order" &&
                                   r.param("origClientOrderId") == kb::binance_run_tag() + "-3";
                          }),
            1);

  // Unknown order: it filled before the cancel came. Another refusal leaves it working, and
  // so does a cancel without an answer when the order is still there.
  rest.script("DELETE", "/fapi/v1/order", FakeResponse::json(R"({"code":-2011,"msg":"Unknown order sent."})", 400));
  rest.script("GET", "/fapi/v1/order",
              FakeResponse::json(R"({"orderId":44,"status":"FILLED","executedQty":"1","avgPrice":"100"})"));
  rest.script("DELETE", "/fapi/v1/order", FakeResponse::json(R"({"code":-1000,"msg":"x"})", 400));
  rest.script("DELETE", "/fapi/v1/order", FakeResponse::json("<html>bad gateway</html>", 502));
  rest.script("GET", "/fapi/v1/order", FakeResponse::json(R"({"orderId":77,"status":"NEW"})"));
  rest.script("DELETE", "/fapi/v1/order",
              FakeResponse::json(R"({"orderId":88,"status":"CANCELED","executedQty":"0.4","avgPrice":"99"})"));
  for (uint32_t id : {4, 5, 7, 8}) v.cancel(order(id), 0);
  got = drain(v, 8);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(std::get<Accepted>(got[0]).local_id, 4u);
  EXPECT_EQ(std::get<Filled>(got[1]).cumulative, 1.0);
  EXPECT_EQ(std::get<Rejected>(got[2]).reason, "биржа отказала (код -1000)");
  EXPECT_EQ(std::get<Accepted>(got[3]).local_id, 7u);
  EXPECT_EQ(std::get<Rejected>(got[4]), (Rejected{7, "нет связи с биржей", std::get<Rejected>(got[4]).time, true}));
  EXPECT_EQ(std::get<Accepted>(got[5]).local_id, 8u);
  EXPECT_EQ(std::get<Filled>(got[6]).quantity, 0.4);
  EXPECT_EQ(std::get<Cancelled>(got[7]).local_id, 8u);
  EXPECT_EQ(rest.count("DELETE", "/fapi/v1/order"), 4u);
}

TEST_F(VenueFixture, NetworkDownGivesLost) {
  rest_env.emplace("KORVID_BINANCE_FUTURES_REST", "http://127.0.0.1:1");
  auto venue = kb::binance_venue_new(BinanceMarket::Futures, "k", "s", kAccount, false);
  ASSERT_TRUE(venue.ok());
  venue.value()->place(order(9), {}, 0);
  auto got = drain(*venue.value(), 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<Lost>(got[0]).local_id, 9u);
}

TEST_F(VenueFixture, UserStreamEventsAndExpiry) {
  rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
  rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));
  auto queues = kb::VenueEventQueue::make();
  auto& tx = queues.first;
  auto& rx = queues.second;
  auto handle = kb::user_stream_start(BinanceMarket::Futures, "k", "s", kAccount, tx, kb::endpoints_from_environment());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(kb::user_stream_start(BinanceMarket::Spot, "k", "s", kAccount, tx, {}), nullptr);
  ASSERT_TRUE(eventually([&] { return ws.open_connections() == 1; }));
  EXPECT_EQ(ws.targets()[0], "/private/ws?listenKey=lk1&events=ORDER_TRADE_UPDATE/ACCOUNT_UPDATE");
  ws.send_text(order_update(R"("c":"TAG3","X":"NEW","i":9)"));
  ws.send_text(R"({"e":"listenKeyExpired","E":1})");
  std::optional<tr::VenueEvent> e;
  ASSERT_TRUE(eventually([&] { return (e = rx.try_recv()).has_value(); }));
  EXPECT_EQ(std::get<Accepted>(*e).local_id, 3u);
  // The expired key is closed and the connection dropped.
  ASSERT_TRUE(eventually([&] { return rest.count("DELETE", "/fapi/v1/listenKey") == 1; }));
  handle.reset();
}

// Retries wait on the task's own clock: 2 s after a failed listenKey, doubling to 60 s, back
// to 2 s after a good connection; a stop ends a back-off wait without any time passing.
TEST_F(VenueFixture, UserStreamBacksOffOnItsClock) {
  namespace rt = korvid::rt;
  const FakeResponse down = FakeResponse::json(R"({"code":-1001,"msg":"down"})", 503);
  const uint64_t failing[] = {2, 4, 8, 16, 32, 60, 60};
  for (size_t i = 0; i < std::size(failing); ++i) rest.script("POST", "/fapi/v1/listenKey", down);
  rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
  rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));
  rt::TestClock clock;
  clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  auto stop = rt::watch<bool>(false);
  kb::UserStreamArgs args = stream_args(std::move(stop.second), clock);
  auto queues = kb::VenueEventQueue::make();
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::user_stream_task(std::move(args), queues.first));

  const auto run = [&](auto pred) { return run_slices(ioc, pred); };
  const auto settle = [&] {
    for (int i = 0; i < 10; ++i) {
      ioc.restart();
      ioc.run_for(std::chrono::milliseconds(2));
    }
  };
  const auto keys = [&] { return rest.count("POST", "/fapi/v1/listenKey"); };
  const auto waiting = [&](size_t n) { return [&, n] { return keys() == n && clock.pending_wakes() == 1; }; };
  // The next listenKey request comes exactly `secs` after the last one failed.
  const auto expect_retry_after = [&](uint64_t secs) {
    const size_t before = keys();
    ASSERT_TRUE(run(waiting(before)));
    clock.advance(std::chrono::seconds(secs) - std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(keys(), before) << secs;
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(run([&] { return keys() == before + 1; })) << secs;
  };

  ASSERT_TRUE(run([&] { return keys() == 1; }));
  for (uint64_t secs : failing) expect_retry_after(secs);
  // The eighth key works; its connection drops, and the retry is 2 s again.
  ASSERT_TRUE(run([&] { return ws.open_connections() == 1; }));
  EXPECT_EQ(ws.targets().back(), "/private/ws?listenKey=lk1&events=ORDER_TRADE_UPDATE/ACCOUNT_UPDATE");
  ws.drop();
  ASSERT_TRUE(run([&] { return rest.count("DELETE", "/fapi/v1/listenKey") == 1; }));
  expect_retry_after(2);
  ASSERT_TRUE(run([&] { return ws.open_connections() == 1 && ws.connections() == 2; }));

  // Dropped again, then stopped in the back-off wait: the task ends with the clock unmoved.
  ws.drop();
  const size_t before = keys();
  ASSERT_TRUE(run(waiting(before)));
  stop.first.send_replace(true);
  ASSERT_TRUE(run([&] { return task.is_finished(); }));
  EXPECT_EQ(keys(), before);
  EXPECT_EQ(clock.pending_wakes(), 0u);
}

// A 429 on one request pauses every request of the exchange for its "retry-after", said once:
// the order is refused with the pause, a lookup after it is not sent, and the user stream's
// listenKey waits the pause out on its clock rather than its 2 s back-off.
TEST_F(VenueFixture, ThrottleAnswerPausesEveryRequestAndTheStreamsKey) {
  namespace rt = korvid::rt;
  korvid::testing::LogCapture log;
  rt::TestClock clock;
  clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  kb::RateLimitGate gate(clock);
  auto client = rest_client(clock);
  ASSERT_TRUE(client.ok());
  client->gate = &gate;
  FakeResponse busy = FakeResponse::json(R"({"code":-1003,"msg":"Too many requests."})", 429);
  busy.headers.emplace_back("Retry-After", "30");
  rest.script("POST", "/fapi/v1/order", busy);
  rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
  rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));

  const auto placed = kb::venue_command_events(client.value(), kb::VenuePlace{order(1), 3, 1});
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(std::get<Rejected>(placed[0]).reason, "биржа просит паузу 30 с");
  EXPECT_EQ(gate.remaining(), std::optional<uint64_t>(30));
  const size_t sent = rest.requests().size();
  const auto looked = kb::binance_query_order(client.value(), order(1));
  ASSERT_FALSE(looked.ok());
  EXPECT_EQ(looked.error().kind, kb::BinanceError::Kind::Throttled);
  EXPECT_EQ(rest.requests().size(), sent);

  auto stop = rt::watch<bool>(false);
  kb::UserStreamArgs args = stream_args(std::move(stop.second), clock);
  args.gate = &gate;
  auto queues = kb::VenueEventQueue::make();
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::user_stream_task(std::move(args), queues.first));
  const auto keys = [&] { return rest.count("POST", "/fapi/v1/listenKey"); };
  ASSERT_TRUE(run_slices(ioc, [&] { return clock.pending_wakes() == 1; }));
  clock.advance(std::chrono::seconds(29));
  for (int i = 0; i < 20; ++i) {
    ioc.restart();
    ioc.run_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(keys(), 0u);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(run_slices(ioc, [&] { return keys() == 1; }));
  const auto said = log.texts();
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& t) { return t.find("все запросы ждут 30 с") != std::string::npos; }),
            1);
  stop.first.send_replace(true);
  ws.drop();
  ASSERT_TRUE(run_slices(ioc, [&] { return task.is_finished(); }));
}

// After a stream reconnect the venue asks the exchange about every order it placed that may
// still work and fetches the positions; a cancel learnt that way is marked as such, so the
// book places a protection leg again instead of dropping the protection.
TEST_F(VenueFixture, ResyncLooksUpWorkingOrdersAndPositions) {
  auto venue = kb::binance_venue_new(BinanceMarket::Futures, "k", "s", kAccount, false);
  ASSERT_TRUE(venue.ok());
  kb::BinanceVenue& v = *venue.value();
  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":50,"status":"NEW"})"));
  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":51,"status":"NEW"})"));
  rest.script("POST", "/fapi/v1/order",
              FakeResponse::json(R"({"orderId":52,"status":"FILLED","executedQty":"1","avgPrice":"100"})"));
  for (uint32_t id : {1, 2, 3}) v.place(order(id), {}, 0);
  ASSERT_EQ(drain(v, 4).size(), 4u);
  EXPECT_FALSE(v.take_resynced());

  rest.script("GET", "/fapi/v1/order", FakeResponse::json(R"({"orderId":50,"status":"CANCELED"})"));
  rest.script("GET", "/fapi/v1/order", FakeResponse::json(R"({"orderId":51,"status":"NEW"})"));
  rest.route("GET", "/fapi/v2/positionRisk",
             FakeResponse::json(R"([{"symbol":"BTCUSDT","positionAmt":"-0.5","entryPrice":"101"},)"
                                R"({"symbol":"ETHUSDT","positionAmt":"0","entryPrice":"0"}])"));
  v.resync();
  auto got = drain(v, 5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(std::get<Accepted>(got[0]).local_id, 1u);
  EXPECT_EQ(std::get<Cancelled>(got[1]), (Cancelled{1, std::get<Cancelled>(got[1]).time, true}));
  EXPECT_EQ(std::get<Accepted>(got[2]).local_id, 2u);
  EXPECT_EQ(std::get<PositionSnapshot>(got[3]).quantity, -0.5);
  EXPECT_EQ(std::get<PositionSnapshot>(got[3]).avg_price, 101);
  EXPECT_EQ(std::get<PositionSnapshot>(got[4]).symbol, "ETHUSDT");
  // The filled order was never asked about; the answers came before the mark.
  EXPECT_EQ(rest.count("GET", "/fapi/v1/order"), 2u);
  EXPECT_TRUE(eventually([&] {
    v.poll({}, 0);
    return v.take_resynced();
  }));
  EXPECT_FALSE(v.take_resynced());

  // A second resync asks only about the order still working.
  rest.script("GET", "/fapi/v1/order", FakeResponse::json(R"({"orderId":51,"status":"NEW"})"));
  v.resync();
  drain(v, 3);
  EXPECT_EQ(rest.count("GET", "/fapi/v1/order"), 3u);
}

// A half-open user-data socket (no frames, no pong) would hide fills and cancels: it is pinged
// after 10 s of silence, given up 5 s later, and the next one asks the venue to look up what
// it missed (as the first open did); one that answers its ping stays.
TEST_F(VenueFixture, SilentUserStreamIsPingedThenReplaced) {
  namespace rt = korvid::rt;
  rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
  rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));
  rt::TestClock clock;
  clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  auto stop = rt::watch<bool>(false);
  kb::UserStreamArgs args = stream_args(std::move(stop.second), clock);
  int opens = 0;
  args.on_open = [&] { ++opens; };
  auto queues = kb::VenueEventQueue::make();
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::user_stream_task(std::move(args), queues.first));
  const auto run = [&](auto pred) { return run_slices(ioc, pred); };
  const auto advance = [&](std::chrono::seconds d) {
    for (int i = 0; i < d.count(); ++i) {  // the check runs once a second
      clock.advance(std::chrono::seconds(1));
      for (int k = 0; k < 25; ++k) {
        ioc.restart();
        ioc.run_for(std::chrono::milliseconds(2));
      }
    }
  };
  ASSERT_TRUE(run([&] { return ws.open_connections("/private/") == 1; }));
  // The server counts the connection before the stream has read its handshake answer: a pong
  // shows the stream is reading, so its silence is counted from now, not from a later second.
  ws.ping("ready", "/private/");
  ASSERT_TRUE(run([&] { return ws.pongs().size() == 1; }));
  // Quiet but answering: pinged, and kept.
  advance(std::chrono::seconds(10));
  ASSERT_TRUE(run([&] { return ws.pings("/private/") == 1; }));
  advance(std::chrono::seconds(6));
  EXPECT_EQ(ws.connections(), 1u);
  EXPECT_EQ(ws.open_connections("/private/"), 1u);
  // Silent: pinged 10 s after the last answer (the pong seen at 11 s), dropped 5 s after that,
  // and replaced.
  ws.silence("/private/");
  advance(std::chrono::seconds(5));
  ASSERT_TRUE(run([&] { return ws.pings("/private/") == 2; }));
  advance(std::chrono::seconds(4));
  EXPECT_EQ(ws.open_connections("/private/"), 1u);
  advance(std::chrono::seconds(1));
  ASSERT_TRUE(run([&] { return ws.open_connections("/private/") == 0; }));
  advance(std::chrono::seconds(2));  // the 2 s pause
  ASSERT_TRUE(run([&] { return ws.open_connections("/private/") == 1 && opens == 2; }));
  EXPECT_EQ(ws.connections(), 2u);
  stop.first.send_replace(true);
  ws.drop();
  ASSERT_TRUE(run([&] { return task.is_finished(); }));
}

// The stream calls its open hook on every open, the first included: what happened before it
// opened is asked for as what happened while it was down.
TEST_F(VenueFixture, UserStreamReportsEveryOpen) {
  namespace rt = korvid::rt;
  rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
  rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));
  rt::TestClock clock;
  clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  auto stop = rt::watch<bool>(false);
  kb::UserStreamArgs args = stream_args(std::move(stop.second), clock);
  int opens = 0;
  args.on_open = [&] { ++opens; };
  auto queues = kb::VenueEventQueue::make();
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::user_stream_task(std::move(args), queues.first));
  const auto run = [&](auto pred) { return run_slices(ioc, pred); };
  ASSERT_TRUE(run([&] { return ws.open_connections() == 1 && opens == 1; }));
  for (int n = 1; n <= 2; ++n) {
    ws.drop();
    ASSERT_TRUE(run([&] { return clock.pending_wakes() == 1; }));
    // The pending wake may still be the open stream's own timer when the client has not yet seen
    // the drop (slow under sanitizers): step the clock until the stream is back, bounded.
    bool back = false;
    for (int step = 0; step < 10 && !back; ++step) {
      clock.advance(std::chrono::seconds(2));
      for (int i = 0; i < 250 && !back; ++i) {
        ioc.restart();
        ioc.run_for(std::chrono::milliseconds(2));
        back = ws.open_connections() == 1 && opens == n + 1;
      }
    }
    ASSERT_TRUE(back);
  }
  stop.first.send_replace(true);
  ws.drop();
  ASSERT_TRUE(run([&] { return task.is_finished(); }));
}

// At the first open of the user stream, not only after a reconnect, the venue reads the
// positions and the open orders: those placed elsewhere come as held (this run's own are looked
// up instead). One listed before and gone at the next open is asked for by its exchange id, and
// the stream's updates of such an order say how it stands.
TEST_F(VenueFixture, EveryOpenReadsPositionsAndTheOrdersPlacedElsewhere) {
  rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
  rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));
  rest.route("GET", "/fapi/v2/positionRisk",
             FakeResponse::json(R"([{"symbol":"BTCUSDT","positionAmt":"0.010","entryPrice":"49500.0"}])"));
  const std::string limit =
      R"({"orderId":11,"symbol":"BTCUSDT","status":"NEW","clientOrderId":"web_1","price":"49000.0","origQty":"0.010",)"
      R"("executedQty":"0","type":"LIMIT","side":"BUY","stopPrice":"0","reduceOnly":false,"time":1700000000000})";
  const std::string stop =
      R"({"orderId":12,"symbol":"BTCUSDT","status":"NEW","clientOrderId":"web_2","price":"0","origQty":"0.010",)"
      R"("executedQty":"0","type":"STOP_MARKET","side":"SELL","stopPrice":"48000.0","reduceOnly":true,"time":1700000000000})";
  const std::string ours = R"({"orderId":13,"symbol":"BTCUSDT","status":"NEW","clientOrderId":")" +
                           kb::client_order_id(3) + R"(","price":"1","origQty":"1","type":"LIMIT","side":"BUY"})";
  rest.script("GET", "/fapi/v1/openOrders", FakeResponse::json("[" + limit + "," + stop + "," + ours + "]"));
  auto venue = kb::binance_venue_new(BinanceMarket::Futures, "k", "s", kAccount);
  ASSERT_TRUE(venue.ok());
  kb::BinanceVenue& v = *venue.value();
  auto got = drain(v, 3);
  ASSERT_EQ(got.size(), 3u);
  Held want_limit{kAccount, "BTCUSDT", "11", 49000.0, std::nullopt, 0.01, 0, tr::OrderSide::Buy, tr::OrderKind::Limit,
                  tr::OrderStatus::Active, false, false, 1700000000};
  Held want_stop{kAccount, "BTCUSDT", "12", std::nullopt, 48000.0, 0.01, 0, tr::OrderSide::Sell,
                 tr::OrderKind::StopMarket, tr::OrderStatus::Active, true, false, 1700000000};
  EXPECT_EQ(std::get<Held>(got[0]), want_limit) << tr::debug_text(got[0]);
  EXPECT_EQ(std::get<Held>(got[1]), want_stop) << tr::debug_text(got[1]);
  // The positions come last, after whatever the lookups found.
  EXPECT_EQ(std::get<PositionSnapshot>(got[2]).quantity, 0.01);
  EXPECT_EQ(std::get<PositionSnapshot>(got[2]).avg_price, 49500);
  EXPECT_EQ(rest.count("GET", "/fapi/v1/openOrders"), 1u);

  // The limit went elsewhere before the next open: absent from the complete list, it leaves at
  // once, not looked up (its fills come by the stream and the position).
  rest.script("GET", "/fapi/v1/openOrders", FakeResponse::json("[" + stop + "]"));
  v.resync();
  got = drain(v, 3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::get<Held>(got[0]), want_stop);
  want_limit.status = tr::OrderStatus::Cancelled;
  want_limit.gone = true;
  EXPECT_EQ(std::get<Held>(got[1]), want_limit);
  EXPECT_EQ(rest.count("GET", "/fapi/v1/order"), 0u);

  // Cancelled elsewhere, as the stream tells it.
  ws.send_text(R"({"e":"ORDER_TRADE_UPDATE","T":1700000005000,"o":{"s":"BTCUSDT","c":"web_2","S":"SELL",)"
               R"("o":"STOP_MARKET","q":"0.010","p":"0","sp":"48000.0","X":"CANCELED","i":12,"z":"0","R":true,"T":1700000005000}})");
  got = drain(v, 1);
  ASSERT_EQ(got.size(), 1u);
  want_stop.status = tr::OrderStatus::Cancelled;
  want_stop.time = 1700000005;
  EXPECT_EQ(std::get<Held>(got[0]), want_stop);
}

// A row of the open orders whose price (a limit's) or quantity cannot be read is not taken for
// another order (a limit shown as a market order): it is left out, said once however often it
// is listed, and so never named by a cancel. A row whose id is no order id is left out too.
TEST_F(VenueFixture, UnreadableOpenOrderRowsAreLeftOutAndSaidOnce) {
  korvid::testing::LogCapture log;
  struct Row {
    const char* price;
    const char* qty;
    const char* id;
    const char* field;  // null: read
  };
  const Row rows[] = {
      {R"("NaN")", R"("0.010")", "21", "цена"},    {R"("inf")", R"("0.010")", "22", "цена"},
      {R"("1e400")", R"("0.010")", "23", "цена"},  {R"("")", R"("0.010")", "24", "цена"},
      {"null", R"("0.010")", "25", "цена"},        {R"("-49000")", R"("0.010")", "26", "цена"},
      {R"("49000")", R"("NaN")", "27", "количество"}, {R"("49000")", R"("-1")", "28", "количество"},
      {R"("49000")", R"("0.010")", "-5", "номер"}, {R"("49000.5")", R"("0.010")", "29", nullptr},
  };
  std::string list;
  for (const Row& r : rows)
    list += std::string(list.empty() ? "" : ",") + R"({"orderId":)" + r.id +
            R"(,"symbol":"BTCUSDT","status":"NEW","clientOrderId":"web","price":)" + r.price +
            R"(,"origQty":)" + r.qty + R"(,"executedQty":"0","type":"LIMIT","side":"BUY","time":1700000000000})";
  rest.route("GET", "/fapi/v1/openOrders", FakeResponse::json("[" + list + "]"));
  rest.route("GET", "/fapi/v2/positionRisk", FakeResponse::json("[]"));
  auto client = rest_client();
  ASSERT_TRUE(client.ok());
  kb::VenueThreadState state;
  state.account = kAccount;
  for (int open = 0; open < 2; ++open) {
    const auto got = kb::venue_thread_step(client.value(), state, kb::VenueResync{});
    std::vector<std::string> held;
    for (const auto& e : got)
      if (const auto* h = std::get_if<Held>(&e)) held.push_back(h->venue_order_id + "@" + std::to_string(*h->price));
    EXPECT_EQ(held, std::vector<std::string>{"29@49000.500000"}) << open;
  }
  for (const Row& r : rows) {
    if (!r.field) continue;
    const std::string line = std::string("заявка биржи ") + r.id + " не прочитана: " + r.field;
    const auto texts = log.texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(line) != std::string::npos; }),
              1)
        << line;
  }
}

// A lookup the exchange refuses for the request itself can never succeed: the order leaves the
// lookups, said once, and is not asked for at the next open. One refused for the moment stays.
TEST_F(VenueFixture, HopelessLookupsAreDroppedOnce) {
  korvid::testing::LogCapture log;
  rest.route("GET", "/fapi/v1/openOrders", FakeResponse::json("[]"));
  rest.route("GET", "/fapi/v2/positionRisk", FakeResponse::json("[]"));
  auto client = rest_client();
  ASSERT_TRUE(client.ok());
  kb::VenueThreadState state;
  state.account = kAccount;
  struct Case {
    const char* body;
    bool dropped;
  };
  const Case cases[] = {
      {R"({"code":-1121,"msg":"Invalid symbol."})", true},
      {R"({"code":-1100,"msg":"Illegal characters found in parameter 'orderId'."})", true},
      {R"({"code":-1001,"msg":"Internal error."})", false},
  };
  for (uint32_t id = 1; id <= std::size(cases); ++id) {
    rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":)" + std::to_string(60 + id) + R"(,"status":"NEW"})"));
    kb::venue_thread_step(client.value(), state, kb::VenuePlace{order(id), 3, 1});
    rest.script("GET", "/fapi/v1/order", FakeResponse::json(cases[id - 1].body, 400));
  }
  for (int open = 0; open < 2; ++open) {
    kb::venue_thread_step(client.value(), state, kb::VenueResync{});
    while (!state.lookups.empty()) kb::venue_lookup_step(client.value(), state);
  }
  for (uint32_t id = 1; id <= std::size(cases); ++id) EXPECT_EQ(state.working.count(id), cases[id - 1].dropped ? 0u : 1u) << id;
  // Three lookups at the first open, only the one refused for the moment at the second.
  EXPECT_EQ(rest.count("GET", "/fapi/v1/order"), 4u);
  const auto texts = log.texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("больше не проверяется") != std::string::npos; }),
            2);
}

// An order leaves the venue's lookups when it ends, whoever said so: a market order the stream
// says filled is not asked for at the next open; an order whose cancel was refused still works
// and is asked for.
TEST_F(VenueFixture, EndedOrdersLeaveTheLookupsAndRefusedCancelsStay) {
  rest.route("POST", "/fapi/v1/listenKey", FakeResponse::json(R"({"listenKey":"lk1"})"));
  rest.route("DELETE", "/fapi/v1/listenKey", FakeResponse::json("{}"));
  rest.route("GET", "/fapi/v1/openOrders", FakeResponse::json("[]"));
  auto venue = kb::binance_venue_new(BinanceMarket::Futures, "k", "s", kAccount);
  ASSERT_TRUE(venue.ok());
  kb::BinanceVenue& v = *venue.value();
  ASSERT_TRUE(eventually([&] {
    v.poll({}, 0);
    return v.take_resynced();
  }));
  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":61,"status":"NEW"})"));
  rest.script("POST", "/fapi/v1/order", FakeResponse::json(R"({"orderId":62,"status":"NEW"})"));
  tr::Order market = order(1);
  v.place(market, {}, 0);
  v.place(order(2), {}, 0);
  ASSERT_EQ(drain(v, 2).size(), 2u);
  ws.send_text(order_update(R"("c":"TAG1","X":"FILLED","i":61,"l":"1","L":"100","z":"1","t":5,"T":1700000001000)"));
  ASSERT_EQ(drain(v, 1).size(), 1u);
  rest.script("DELETE", "/fapi/v1/order",
              FakeResponse::json(R"({"code":-1001,"msg":"Internal error; unable to process your request."})", 503));
  v.cancel(order(2), 0);
  auto refused = drain(v, 1);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(std::get<Rejected>(refused[0]).to_cancel);

  rest.route("GET", "/fapi/v1/order", FakeResponse::json(R"({"orderId":62,"status":"NEW"})"));
  for (int open = 1; open <= 2; ++open) {
    v.resync();
    ASSERT_TRUE(eventually([&] {
      v.poll({}, 0);
      return v.take_resynced();
    }));
  }
  const auto asked = rest.requests();
  std::vector<std::string> looked_up;
  for (const auto& r : asked)
    if (r.method == "GET" && r.path == "/fapi/v1/order") looked_up.push_back(r.param("origClientOrderId").value_or("-"));
  EXPECT_EQ(looked_up, std::vector<std::string>(2, kb::client_order_id(2)));
}
