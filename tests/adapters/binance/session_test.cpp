// The market-data session against the loopback fake exchange (REST and WebSocket): exchange
// information, the stream URL, specs, stream events, the SUBSCRIBE request, reconnect after
// a dropped connection and the stop. Time on the session side is a test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "korvid/adapters/binance/session.h"
#include "korvid/core/market.h"
#include "korvid/net/ws.h"
#include "korvid/runtime/block_on.h"
#include "korvid/runtime/task.h"
#include "support/fake_binance.h"
#include "support/fake_binance_ws.h"
#include "support/test_clock.h"

namespace kb = korvid::adapters::binance;
namespace rt = korvid::rt;
namespace ev = korvid::core::events;
using korvid::adapters::BinanceMarket;
using korvid::adapters::BinanceSessionCommand;
using korvid::core::AdapterEvent;
using korvid::test::FakeResponse;

// Every stream name the adapter builds goes to the socket that serves its category.
TEST(StreamNames, RoutingTable) {
  using kb::StreamSocket;
  const auto P = StreamSocket::Public, M = StreamSocket::Market, C = StreamSocket::Combined;
  struct Row {
    BinanceMarket market;
    std::vector<StreamSocket> sockets;  // in the order of binance_symbol_streams
  };
  const Row rows[] = {
      {BinanceMarket::Futures, {P, P, M, M, M, M, M, M, M, M}},
      {BinanceMarket::Spot, {C, C, C, C, C, C, C, C, C, C}},
  };
  for (const auto& row : rows) {
    const auto names = kb::binance_symbol_streams(row.market, "BTCUSDT");
    ASSERT_EQ(names.size(), row.sockets.size());
    std::vector<std::string> joined;
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(kb::binance_stream_socket(row.market, names[i]), row.sockets[i]) << names[i];
    }
    // The sockets' own lists split the names between them, nothing lost or doubled.
    for (StreamSocket k : kb::binance_sockets(row.market)) {
      for (auto& n : kb::binance_socket_streams(row.market, k, "BTCUSDT")) joined.push_back(n);
    }
    std::sort(joined.begin(), joined.end());
    auto sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(joined, sorted);
  }
  // Names of the categories the adapter does not ask for yet.
  for (const char* n : {"!bookTicker", "btcusdt@bookTicker", "btcusdt@depth5", "btcusdt@depth@500ms", "btcusdt@depth"})
    EXPECT_EQ(kb::binance_stream_socket(BinanceMarket::Futures, n), P) << n;
  for (const char* n : {"btcusdt@aggTrade", "btcusdt@markPrice@1s", "!ticker@arr", "btcusdt@kline_1m"})
    EXPECT_EQ(kb::binance_stream_socket(BinanceMarket::Futures, n), M) << n;
}

TEST(StreamNames, UrlsAndSubscribe) {
  kb::Endpoints ep;
  ep.spot_ws = "wss://spot.example:9443";
  ep.futures_ws = "wss://f.example";
  EXPECT_EQ(kb::binance_stream_url(ep, BinanceMarket::Spot, kb::StreamSocket::Combined, {}),
            "wss://spot.example:9443/stream");
  EXPECT_EQ(kb::binance_stream_url(ep, BinanceMarket::Spot, kb::StreamSocket::Combined,
                                   kb::binance_symbol_streams(BinanceMarket::Spot, "BTCUSDT"))
                .rfind("wss://spot.example:9443/stream?streams=btcusdt@depth20@100ms/btcusdt@depth@100ms/", 0),
            0u);
  const auto pub = kb::binance_socket_streams(BinanceMarket::Futures, kb::StreamSocket::Public, "BTCUSDT");
  EXPECT_EQ(kb::binance_stream_url(ep, BinanceMarket::Futures, kb::StreamSocket::Public, pub),
            "wss://f.example/public/stream?streams=btcusdt@depth20@100ms/btcusdt@depth@100ms");
  EXPECT_EQ(kb::binance_stream_url(ep, BinanceMarket::Futures, kb::StreamSocket::Market, {}),
            "wss://f.example/market/stream");
  EXPECT_EQ(kb::subscribe_request({"ethusdt@depth20@100ms", "ethusdt@depth@100ms"}),
            R"({"id":1,"method":"SUBSCRIBE","params":["ethusdt@depth20@100ms","ethusdt@depth@100ms"]})");
}

// "S00USDT" ... : a futures symbol of the fake exchange information.
std::string symbol_name(int i) { return "S" + std::to_string(10 + i) + "USDT"; }
std::string fmt_symbol(int i) {
  return R"({"symbol":")" + symbol_name(i) +
         R"(","status":"TRADING","contractType":"PERPETUAL","quoteAsset":"USDT","quantityPrecision":3,)"
         R"("filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01"}]})";
}

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(korvid::test::fake_binance::futures_exchange_info()));
    rest.route("GET", "/fapi/v1/depth",
               FakeResponse::json(R"({"lastUpdateId":100,"bids":[["50000.0","1.000"]],"asks":[["50000.1","2.000"]]})"));
    rest.route(
        "GET", "/fapi/v1/ticker/24hr",
        FakeResponse::json(R"([{"symbol":"BTCUSDT","lastPrice":"50000","priceChangePercent":"1","quoteVolume":"9"}])"));
    rest.route("GET", "/fapi/v1/klines",
               FakeResponse::json(R"([[1700000000000,"100","110","90","105","1.5",0,"0",42]])"));
    // Two trades before the page end: one 11 hours back (past the 10-hour window, still today)
    // and one a second back; the first page thus ends the last-trades paging.
    rest.fallback([](const korvid::test::FakeRequest& req) {
      if (req.path != "/fapi/v1/aggTrades") return FakeResponse::json("{}", 404);
      uint64_t end = std::stoull(req.param("endTime").value_or("0"));
      return FakeResponse::json(R"([{"a":6,"p":"49000.0","q":"0.500","T":)" + std::to_string(end - 39600000) +
                                R"(,"m":false},{"a":7,"p":"50000.0","q":"0.250","T":)" + std::to_string(end - 1000) +
                                R"(,"m":true}])");
    });
    clock.set_system(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    auto ep = std::make_shared<kb::Endpoints>();
    ep->futures_rest = rest.base();
    ep->futures_ws = ws.base();
    endpoints = ep;
  }

  // The session's channels; inputs() wires their far ends, the test clock, pool and endpoints.
  struct Wiring {
    std::pair<rt::Sender<AdapterEvent>, rt::Receiver<AdapterEvent>> events = rt::channel<AdapterEvent>(10000);
    std::pair<rt::Sender<BinanceSessionCommand>, rt::Receiver<BinanceSessionCommand>> commands =
        rt::channel<BinanceSessionCommand>(100);
    std::pair<rt::WatchSender<bool>, rt::WatchReceiver<bool>> stop = rt::watch<bool>(false);
  };
  kb::SessionInputs inputs(Wiring& w) {
    kb::SessionInputs in(w.stop.second, w.events.first, std::move(w.commands.second));
    in.clock = &clock;
    in.pool = &pool;
    in.endpoints = endpoints;
    return in;
  }

  // Runs the io_context in small slices, moving the test clock by `step` each time, until
  // `pred` holds; bounded.
  template <class Pred>
  bool pump(boost::asio::io_context& ioc, rt::Receiver<AdapterEvent>& rx, Pred pred,
            std::chrono::milliseconds step = std::chrono::milliseconds(0), int iters = 10000) {
    for (int i = 0; i < iters; ++i) {  // bounded: at most iters slices of 2 ms
      ioc.restart();
      // With no work left run_for returns at once: the slice still lasts its 2 ms, so a sender
      // a blocking-pool job drops a moment later is waited for.
      if (ioc.run_for(std::chrono::milliseconds(2)) == 0 && ioc.stopped())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      while (auto e = rx.try_recv()) events.push_back(std::move(*e));
      if (pred()) return true;
      if (step.count() > 0) clock.advance(step);
    }
    return false;
  }

  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const auto& e : events)
      if (auto* p = std::get_if<T>(&e)) out.push_back(*p);
    return out;
  }

  korvid::test::FakeHttpServer rest;
  korvid::test::FakeWsServer ws;
  rt::TestClock clock;
  rt::BlockingPool pool{2};
  std::shared_ptr<const kb::Endpoints> endpoints;
  std::vector<AdapterEvent> events;
};

TEST_F(SessionFixture, StreamsReconnectsAndStops) {
  auto status = std::make_shared<korvid::adapters::ConnectionStatusTable>();
  status->begin(7, 1);
  Wiring w;
  auto& cmd_tx = w.commands.first;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  in.market = BinanceMarket::Futures;
  in.depth = 20;
  in.initial = {"BTCUSDT", "XRPUSDT"};
  in.status = status;
  in.connection_id = 7;
  in.generation = 1;
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
  const auto connected = [&] {
    auto st = status->get(7);
    return st && std::holds_alternative<korvid::adapters::StatusConnected>(*st);
  };
  const auto failed = [&] {
    auto st = status->get(7);
    return st && std::holds_alternative<korvid::adapters::StatusFailed>(*st);
  };

  // Exchange information, the two sockets with only the known symbol, its spec and a snapshot
  // (the book sends no diff: the snapshot comes once its stream has run a second).
  ASSERT_TRUE(pump(ioc, event_rx, [&] {
    return ws.open_connections("/public/") == 1 && ws.open_connections("/market/") == 1 && connected();
  }));
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return !all<ev::DepthSnapshot>().empty(); }, std::chrono::milliseconds(10)));
  ASSERT_FALSE(all<ev::Instruments>().empty());
  EXPECT_EQ(all<ev::Instruments>()[0].symbols, (std::vector<std::string>{"BTCUSDT", "ETHUSDT"}));
  std::vector<std::string> targets = ws.targets();
  std::sort(targets.begin(), targets.end());
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].rfind("/market/stream?streams=btcusdt@trade/btcusdt@kline_1m/", 0), 0u);
  EXPECT_EQ(targets[1], "/public/stream?streams=btcusdt@depth20@100ms/btcusdt@depth@100ms");
  for (const auto& t : targets) EXPECT_EQ(t.find("xrpusdt"), std::string::npos);
  EXPECT_EQ(ws.refused(), 0u);
  ASSERT_EQ(all<ev::Spec>().size(), 1u);
  EXPECT_EQ(all<ev::Spec>()[0].symbol, "BTCUSDT");
  EXPECT_EQ(all<ev::DepthSnapshot>()[0].last_update_id, 100u);
  EXPECT_EQ(all<ev::DepthSnapshot>()[0].bids, (std::vector<korvid::core::DepthLevel>{{50000.0, 1000}}));
  EXPECT_EQ(status->get(7),
            (korvid::adapters::ConnectionStatus{korvid::adapters::StatusConnected{"Binance: фьючерсы USDT-M"}}));

  // Session history of the replayed symbol: earlier prints, seven candle batches, day levels.
  ASSERT_TRUE(
      pump(ioc, event_rx, [&] { return all<ev::Candles>().size() == 7 && !all<ev::LevelVolumeUpdate>().empty(); }));
  ASSERT_EQ(all<ev::EarlierPrints>().size(), 1u);
  EXPECT_EQ(all<ev::EarlierPrints>()[0].prints, (std::vector<korvid::core::TradePrint>{{1699999999, 50000.0, 250, 0}}));
  EXPECT_EQ(all<ev::Candles>()[0].period, 60u);
  EXPECT_EQ(all<ev::Candles>()[6].period, 86400u);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::LevelVolumeUpdate>().size() == 2; }));
  const auto lv = all<ev::LevelVolumeUpdate>();
  EXPECT_EQ(lv[0].price, 49000.0);  // ascending price keys
  EXPECT_EQ(lv[0].buy, 500u);
  EXPECT_EQ(lv[1].symbol, "BTCUSDT");
  EXPECT_EQ(lv[1].sell, 250u);
  EXPECT_EQ(lv[1].sell_count, 1u);
  EXPECT_EQ(rest.count("GET", "/fapi/v1/aggTrades"), 2u);  // one page for each task

  // Stream messages of both sockets become events; junk and unknown symbols do not.
  ws.send_text(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":1,"s":"BTCUSDT","U":101,"u":102,"pu":100,"b":[["50000.0","0.5"]],"a":[]}})",
      "/public/");
  ws.send_text("not json", "/market/");
  ws.send_text(R"({"stream":"xrpusdt@trade","data":{"e":"trade","s":"XRPUSDT","p":"1","q":"1","T":1}})", "/market/");
  ws.send_text(
      R"({"stream":"btcusdt@trade","data":{"e":"trade","s":"BTCUSDT","p":"50000.1","q":"0.010","T":1700000000001,"m":false}})",
      "/market/");
  ws.send_text(
      R"({"stream":"btcusdt@kline_1m","data":{"e":"kline","s":"BTCUSDT","k":{"t":1700000040000,"i":"1m","o":"1","h":"2","l":"1","c":"2","v":"3","n":4}}})",
      "/market/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return !all<ev::Kline>().empty() && !all<ev::DepthDiff>().empty(); }));
  ASSERT_EQ(all<ev::DepthDiff>().size(), 1u);
  EXPECT_EQ(all<ev::DepthDiff>()[0].prev_final_id, 100u);
  ASSERT_EQ(all<ev::Trade>().size(), 1u);
  EXPECT_EQ(all<ev::Trade>()[0].qty, 10u);
  EXPECT_EQ(all<ev::Trade>()[0].side, 1);

  // A ping is answered with the same payload.
  ws.ping("abcd", "/market/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return !ws.pongs().empty(); }));
  EXPECT_EQ(ws.pongs()[0], "abcd");

  // Subscribe in small letters: spec of the table's spelling, one SUBSCRIBE on each socket with
  // its own streams, none refused.
  BinanceSessionCommand sub{BinanceSessionCommand::kSubscribe, "ethusdt"};
  ASSERT_TRUE(cmd_tx.try_send(sub).ok());
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.received().size() == 2; }));
  std::vector<std::string> subs = ws.received();
  std::sort(subs.begin(), subs.end());
  EXPECT_EQ(subs[0], R"({"id":1,"method":"SUBSCRIBE","params":["ethusdt@depth20@100ms","ethusdt@depth@100ms"]})");
  EXPECT_EQ(subs[1].rfind(R"({"id":1,"method":"SUBSCRIBE","params":["ethusdt@trade","ethusdt@kline_1m",)", 0), 0u);
  EXPECT_EQ(all<ev::Spec>().back().symbol, "ETHUSDT");
  // Again: only the spec, no second SUBSCRIBE.
  ASSERT_TRUE(cmd_tx.try_send(sub).ok());
  size_t specs = all<ev::Spec>().size();
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::Spec>().size() == specs + 1; }));
  EXPECT_EQ(ws.received().size(), 2u);
  EXPECT_EQ(ws.refused(), 0u);

  // The trades socket drops: failed status naming it, a reconnect of that socket alone after
  // the 1 s pause with both symbols, and the books keep their sync (no gap).
  ws.drop("/market/");
  ASSERT_TRUE(pump(ioc, event_rx, failed));
  EXPECT_NE(std::get<korvid::adapters::StatusFailed>(*status->get(7)).message.find("/market"), std::string::npos);
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return ws.connections() == 3 && connected(); }, std::chrono::milliseconds(50)));
  EXPECT_EQ(ws.targets()[2].rfind("/market/stream?streams=btcusdt@trade/", 0), 0u);
  EXPECT_NE(ws.targets()[2].find("ethusdt@kline_1d"), std::string::npos);
  EXPECT_EQ(ws.open_connections("/public/"), 1u);
  EXPECT_TRUE(all<ev::BookGap>().empty());

  // The depth socket drops: both books go to gap, and it comes back with both symbols.
  ws.drop("/public/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::BookGap>().size() == 2; }));
  EXPECT_EQ(all<ev::BookGap>()[0].symbol, "BTCUSDT");
  EXPECT_EQ(all<ev::BookGap>()[1].symbol, "ETHUSDT");
  EXPECT_EQ(all<ev::BookGap>()[1].source, korvid::core::MarketSource::BinanceFutures);
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return ws.connections() == 4 && connected(); }, std::chrono::milliseconds(50)));
  EXPECT_EQ(
      ws.targets()[3],
      "/public/stream?streams=btcusdt@depth20@100ms/btcusdt@depth@100ms/ethusdt@depth20@100ms/ethusdt@depth@100ms");

  // Before the exchange's 24 h cut both sockets are renewed at once, without a failure.
  const size_t gaps = all<ev::BookGap>().size();
  clock.advance(std::chrono::hours(23) + std::chrono::minutes(30));
  ASSERT_TRUE(pump(ioc, event_rx, [&] {
    return ws.connections() == 6 && ws.open_connections("/public/") == 1 && ws.open_connections("/market/") == 1;
  }));
  EXPECT_TRUE(connected());
  EXPECT_EQ(all<ev::BookGap>().size(), gaps + 2);

  // Stop: the session ends at once, without a failure status.
  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
  EXPECT_TRUE(connected());
  ioc.stop();
}

// SUBSCRIBE requests on one socket keep to the exchange's message rate, and a socket never
// carries more than 200 streams.
TEST_F(SessionFixture, SubscribesPacedAndStreamsCapped) {
  // 26 symbols: the market socket (8 streams each) is full after 25 of them.
  std::string info = R"({"timezone":"UTC","serverTime":1700000000000,"symbols":[)";
  for (int i = 0; i < 28; ++i) {
    info += fmt_symbol(i) + (i + 1 < 28 ? "," : "");
  }
  info += "]}";
  rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(info));
  Wiring w;
  auto& cmd_tx = w.commands.first;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  for (int i = 0; i < 26; ++i) in.initial.insert(symbol_name(i));
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
  ASSERT_TRUE(pump(ioc, event_rx,
                   [&] { return ws.open_connections("/public/") == 1 && ws.open_connections("/market/") == 1; }));
  for (const auto& t : ws.targets()) {
    const size_t streams = static_cast<size_t>(std::count(t.begin(), t.end(), '/')) - 1;
    if (t.starts_with("/market/")) {
      EXPECT_EQ(streams, 200u);
      EXPECT_EQ(t.find(korvid::adapters::binance::binance_symbol_streams(BinanceMarket::Futures, symbol_name(25))[2]),
                std::string::npos);
    } else {
      EXPECT_EQ(streams, 52u);
    }
  }

  // Two symbols a moment apart: the second SUBSCRIBE on each socket waits for the pace step.
  ASSERT_TRUE(cmd_tx.try_send(BinanceSessionCommand{BinanceSessionCommand::kSubscribe, symbol_name(26)}).ok());
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.received().size() == 1; }));  // the market socket is full
  ASSERT_TRUE(cmd_tx.try_send(BinanceSessionCommand{BinanceSessionCommand::kSubscribe, symbol_name(27)}).ok());
  pump(
      ioc, event_rx, [] { return false; }, std::chrono::milliseconds(0), 50);
  EXPECT_EQ(ws.received().size(), 1u);
  clock.advance(kb::subscribe_pace(BinanceMarket::Futures));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.received().size() == 2; }));
  EXPECT_NE(ws.received()[1].find(
                korvid::adapters::binance::binance_symbol_streams(BinanceMarket::Futures, symbol_name(27))[0]),
            std::string::npos);
  EXPECT_EQ(ws.refused(), 0u);

  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
  ioc.stop();
}

// The fake exchange serves futures streams only on their split paths, each with its category.
TEST(FakeExchange, FuturesPathsAndCategories) {
  korvid::test::FakeWsServer ws;
  boost::asio::io_context ioc;
  const auto opens = [&](const std::string& target) {
    return rt::block_on(ioc, korvid::net::WsStream::connect(ws.base() + target, std::chrono::seconds(5))).ok();
  };
  EXPECT_FALSE(opens("/stream?streams=btcusdt@trade"));
  EXPECT_FALSE(opens("/ws/btcusdt@depth@100ms"));
  EXPECT_FALSE(opens("/public/stream?streams=btcusdt@trade"));
  EXPECT_FALSE(opens("/market/stream?streams=btcusdt@depth@100ms"));
  EXPECT_EQ(ws.refused(), 4u);
  EXPECT_TRUE(opens("/public/stream?streams=btcusdt@depth20@100ms/btcusdt@depth@100ms"));
  EXPECT_TRUE(opens("/market/stream?streams=btcusdt@trade/btcusdt@kline_1m"));
  EXPECT_TRUE(opens("/private/ws?listenKey=k"));
  EXPECT_EQ(ws.refused(), 4u);
}

// A quiet link that answers pings stays; a silent one is pinged after 10 s, closed 5 s later
// and reconnected, its books going to gap. SourceAlive comes only after frames.
TEST_F(SessionFixture, SilentSocketIsPingedThenReconnected) {
  ws.mute("/market/");
  Wiring w;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  in.initial = {"BTCUSDT"};
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
  // No snapshot yet: it waits for the diffs, and no frame may come before the checks below.
  ASSERT_TRUE(pump(ioc, event_rx, [&] {
    return ws.open_connections("/public/") == 1 && ws.open_connections("/market/") == 1;
  }));
  const auto settle = [&] {
    pump(
        ioc, event_rx, [] { return false; }, std::chrono::milliseconds(0), 50);
  };
  const auto advance = [&](std::chrono::milliseconds d) {
    clock.advance(d);
    settle();
  };
  settle();  // both stream loops running, their quiet time counted from here

  // Nothing arrived yet: no SourceAlive, however long the timer runs.
  advance(std::chrono::seconds(6));
  EXPECT_TRUE(all<ev::SourceAlive>().empty());
  ws.send_text(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":1,"s":"BTCUSDT","U":101,"u":102,"pu":100,"b":[["50000.0","0.5"]],"a":[]}})",
      "/public/");
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return all<ev::SourceAlive>().size() == 1; }, std::chrono::milliseconds(100)));
  // The mute socket, silent since its start, is pinged 10 s into it; the public one is not
  // yet. No frame since the first: no second SourceAlive.
  advance(std::chrono::seconds(5));
  EXPECT_EQ(all<ev::SourceAlive>().size(), 1u);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.pings("/market/") == 1; }));
  EXPECT_EQ(ws.pings("/public/"), 0u);
  advance(std::chrono::seconds(4));
  EXPECT_EQ(ws.connections(), 2u);
  // 5 s after its ping the mute socket is given up; the public one, 10 s after its last
  // frame, is pinged and answers.
  advance(std::chrono::seconds(1));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.pings("/public/") == 1; }));
  // The mute socket is closed, and reconnected after the 1 s pause; the public one stays, and
  // so do the books it carries.
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return ws.connections() == 3; }, std::chrono::milliseconds(100)));
  EXPECT_EQ(ws.targets()[2].rfind("/market/stream?", 0), 0u);
  EXPECT_EQ(ws.open_connections("/public/"), 1u);
  EXPECT_TRUE(all<ev::BookGap>().empty());

  // A silent depth socket: its books go to gap when it is given up.
  ws.mute("/public/");
  ws.drop("/public/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::BookGap>().size() == 1; }));
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return ws.connections() == 4; }, std::chrono::milliseconds(100)));
  // The depth socket sends the specs again just before its stream loop starts.
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::Spec>().size() == 2; }));
  settle();
  advance(std::chrono::seconds(10));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.pings("/public/") == 2; }));
  advance(std::chrono::seconds(5));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::BookGap>().size() == 2; }));
  EXPECT_EQ(all<ev::BookGap>()[1].symbol, "BTCUSDT");

  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
  ioc.stop();
}

// The command channel closes (its sender dropped): each stream reports "канал команд закрыт" once
// in the failed status and reconnects after its pause; the session keeps streaming until the stop.
TEST_F(SessionFixture, ClosedCommandChannelEndsEachStreamOnceAndReconnects) {
  auto status = std::make_shared<korvid::adapters::ConnectionStatusTable>();
  status->begin(7, 1);
  Wiring w;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  in.initial = {"BTCUSDT"};
  in.status = status;
  in.connection_id = 7;
  in.generation = 1;
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
  const auto connected = [&] {
    auto st = status->get(7);
    return st && std::holds_alternative<korvid::adapters::StatusConnected>(*st);
  };
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.connections() == 2 && connected(); }));

  { auto dropped = std::move(w.commands.first); }
  ASSERT_TRUE(pump(ioc, event_rx, [&] {
    auto st = status->get(7);
    return st && std::holds_alternative<korvid::adapters::StatusFailed>(*st);
  }));
  EXPECT_NE(std::get<korvid::adapters::StatusFailed>(*status->get(7)).message.find("канал команд закрыт"),
            std::string::npos);
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return ws.connections() == 4 && connected(); }, std::chrono::milliseconds(50)));
  // Once: a further while brings no more reconnects.
  pump(
      ioc, event_rx, [] { return false; }, std::chrono::milliseconds(100), 200);
  EXPECT_EQ(ws.connections(), 4u);
  EXPECT_TRUE(connected());

  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
  ioc.stop();
}

// A symbol the exchange lists with characters outside [A-Z0-9] enters the table but is never
// streamed or requested: not from the initial list, not by a subscribe command.
TEST_F(SessionFixture, MalformedListedSymbolIsNeverSubscribed) {
  std::string info = korvid::test::fake_binance::futures_exchange_info();
  const std::string odd = R"({"symbol":"ETH-USDT","status":"TRADING","contractType":"PERPETUAL","quoteAsset":"USDT",)"
                          R"("quantityPrecision":3,"filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01"}]},)";
  info.insert(info.find(R"({"symbol":"BTCUSDT")"), odd);
  rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json(info));
  Wiring w;
  auto& cmd_tx = w.commands.first;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  in.market = BinanceMarket::Futures;
  in.initial = {"ETH-USDT", "BTCUSDT"};
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));

  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.connections() == 2; }));
  ASSERT_FALSE(all<ev::Instruments>().empty());
  const std::vector<std::string> listed = all<ev::Instruments>()[0].symbols;
  EXPECT_NE(std::find(listed.begin(), listed.end(), "ETH-USDT"), listed.end());
  for (const auto& t : ws.targets()) {
    EXPECT_EQ(t.find("eth-usdt"), std::string::npos);
    EXPECT_NE(t.find("btcusdt@"), std::string::npos);
  }

  // The odd symbol in any case, then a good one: only the good one is subscribed.
  for (const char* sym : {"eth-usdt", "ETH-USDT", "ETHUSDT"})
    ASSERT_TRUE(cmd_tx.try_send(BinanceSessionCommand{BinanceSessionCommand::kSubscribe, sym}).ok());
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.received().size() == 2; }));
  pump(
      ioc, event_rx, [] { return false; }, std::chrono::milliseconds(0), 50);
  ASSERT_EQ(ws.received().size(), 2u);  // one per socket
  for (const auto& r : ws.received()) {
    EXPECT_EQ(r.rfind(R"({"id":1,"method":"SUBSCRIBE","params":["ethusdt@)", 0), 0u);
    EXPECT_EQ(r.find('-'), std::string::npos);
  }
  for (const auto& spec : all<ev::Spec>()) EXPECT_NE(spec.symbol, "ETH-USDT");
  for (const auto& req : rest.requests())
    EXPECT_EQ(req.param("symbol").value_or("").find('-'), std::string::npos) << req.path;

  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
  ioc.stop();
}

TEST_F(SessionFixture, ExchangeInfoFailureBacksOffAndStops) {
  rest.route("GET", "/fapi/v1/exchangeInfo", FakeResponse::json("{}", 500));
  auto status = std::make_shared<korvid::adapters::ConnectionStatusTable>();
  status->begin(3, 1);
  Wiring w;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  in.status = status;
  in.connection_id = 3;
  in.generation = 1;
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return rest.count("GET", "/fapi/v1/exchangeInfo") == 1 && status->get(3); }));
  auto st = status->get(3);
  ASSERT_TRUE(std::holds_alternative<korvid::adapters::StatusFailed>(*st));
  EXPECT_NE(std::get<korvid::adapters::StatusFailed>(*st).message.find("status code 500"), std::string::npos);
  // 1 s, then 2 s between attempts.
  clock.advance(std::chrono::milliseconds(999));
  pump(
      ioc, event_rx, [] { return false; }, std::chrono::milliseconds(0), 50);
  EXPECT_EQ(rest.count("GET", "/fapi/v1/exchangeInfo"), 1u);
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return rest.count("GET", "/fapi/v1/exchangeInfo") == 2; }));
  clock.advance(std::chrono::milliseconds(1500));
  pump(
      ioc, event_rx, [] { return false; }, std::chrono::milliseconds(0), 50);
  EXPECT_EQ(rest.count("GET", "/fapi/v1/exchangeInfo"), 2u);
  // A stop during the pause ends the session at once.
  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
  EXPECT_EQ(ws.connections(), 0u);
}

// The full book built from the session's snapshots and diffs, applied the way the core loop
// applies them, matches the fake exchange's book; a skipped update id leaves a gap until the
// next snapshot loads.
TEST_F(SessionFixture, FullBookFollowsSnapshotDiffsAndGap) {
  Wiring w;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  in.initial = {"BTCUSDT"};
  korvid::core::MarketState m;
  size_t applied = 0;
  auto apply = [&] {
    for (; applied < events.size(); ++applied) {
      if (auto* s = std::get_if<ev::DepthSnapshot>(&events[applied])) {
        korvid::core::market_record_depth_snapshot(m, s->bids, s->asks, s->time);
        korvid::core::market_load_depth_snapshot(m, s->bids, s->asks, s->time, s->last_update_id);
      } else if (auto* d = std::get_if<ev::DepthDiff>(&events[applied])) {
        korvid::core::book_apply_depth_diff(m, d->first_id, d->final_id, d->prev_final_id, d->bids, d->asks, d->time);
      }
    }
  };
  auto book = [&](const korvid::core::BookSide& side) {
    std::vector<std::pair<double, uint32_t>> out;
    for (const auto& [k, q] : side) out.emplace_back(korvid::core::key_price(k), q);
    return out;
  };
  using Side = std::vector<std::pair<double, uint32_t>>;
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return ws.open_connections("/public/") == 1; }));
  // No snapshot before the diffs run: one taken then would be older than the first diff.
  EXPECT_FALSE(pump(
      ioc, event_rx, [&] { return rest.count("GET", "/fapi/v1/depth") > 0; }, std::chrono::milliseconds(10), 50));
  // The session's first snapshot is asked for at the first diff, the test clock standing
  // still: the first diff comes before it, waits in the book's buffer and continues the
  // snapshot when it loads.
  ws.send_text(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":1,"s":"BTCUSDT","U":101,"u":102,"pu":100,"b":[["50000.0","0.500"]],"a":[["50000.2","1.000"]]}})",
      "/public/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return !all<ev::DepthDiff>().empty(); }));
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return !all<ev::DepthSnapshot>().empty(); }, {}, 500));
  ASSERT_EQ(all<ev::DepthDiff>().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::DepthDiff>(*std::find_if(events.begin(), events.end(), [](const auto& e) {
    return std::holds_alternative<ev::DepthDiff>(e) || std::holds_alternative<ev::DepthSnapshot>(e);
  })));
  apply();
  ASSERT_TRUE(korvid::core::market_full_book_usable(m));
  EXPECT_EQ(m.last_diff_id, 102u);

  ws.send_text(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":2,"s":"BTCUSDT","U":103,"u":104,"pu":102,"b":[["49999.9","3.000"]],"a":[["50000.1","0"]]}})",
      "/public/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::DepthDiff>().size() == 2; }));
  apply();
  EXPECT_TRUE(korvid::core::market_full_book_usable(m));
  EXPECT_EQ(book(m.full_book.bids), (Side{{49999.9, 3000}, {50000.0, 500}}));
  EXPECT_EQ(book(m.full_book.asks), (Side{{50000.2, 1000}}));

  // A skipped update id: the book is no longer usable...
  ws.send_text(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":3,"s":"BTCUSDT","U":110,"u":111,"pu":109,"b":[["49999.8","1.000"]],"a":[]}})",
      "/public/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::DepthDiff>().size() == 3; }));
  apply();
  EXPECT_FALSE(korvid::core::market_full_book_usable(m));

  // ...until the next snapshot, 5 s later, and the diffs that follow it.
  rest.route(
      "GET", "/fapi/v1/depth",
      FakeResponse::json(
          R"({"lastUpdateId":120,"bids":[["49999.9","3.000"],["49999.8","1.000"]],"asks":[["50000.2","1.000"]]})"));
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return all<ev::DepthSnapshot>().size() == 2; }, std::chrono::milliseconds(100)));
  ws.send_text(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":4,"s":"BTCUSDT","U":121,"u":122,"pu":120,"b":[["49999.8","0"]],"a":[["50000.3","4.000"]]}})",
      "/public/");
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return all<ev::DepthDiff>().size() == 4; }));
  apply();
  EXPECT_TRUE(korvid::core::market_full_book_usable(m));
  EXPECT_EQ(book(m.full_book.bids), (Side{{49999.9, 3000}}));
  EXPECT_EQ(book(m.full_book.asks), (Side{{50000.2, 1000}, {50000.3, 4000}}));

  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
}

// After a stop every task the session started ends with it (sockets, frame pumps, pollers,
// history loaders): none keeps a sender of the event channel, so the core loop can end.
TEST_F(SessionFixture, StopEndsEveryTaskOfTheSession) {
  Wiring w;
  auto& stop_tx = w.stop.first;
  auto& event_rx = w.events.second;
  kb::SessionInputs in = inputs(w);
  in.initial = {"BTCUSDT"};
  { auto ours = std::move(w.events.first); }  // the session's copies are the only senders left
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_market_session(std::move(in)));
  ASSERT_TRUE(pump(ioc, event_rx, [&] {
    return ws.open_connections("/public/") == 1 && ws.open_connections("/market/") == 1;
  }));
  ws.send_text(
      R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":1,"s":"BTCUSDT","U":101,"u":102,"pu":100,"b":[["50000.0","0.5"]],"a":[]}})",
      "/public/");
  ASSERT_TRUE(pump(
      ioc, event_rx, [&] { return !all<ev::DepthSnapshot>().empty(); }, std::chrono::milliseconds(10)));
  stop_tx.send_replace(true);
  EXPECT_TRUE(pump(
      ioc, event_rx, [&] { return task.is_finished() && event_rx.is_finished(); }, std::chrono::milliseconds(0),
      2500));
  EXPECT_TRUE(task.is_finished());
  ioc.stop();
}

// The supervisor's task body: runs the session and reports its end exactly once.
TEST_F(SessionFixture, AdapterTaskSendsOneExit) {
  namespace ka = korvid::adapters;
  auto status = std::make_shared<ka::ConnectionStatusTable>();
  status->begin(9, 4);
  auto [event_tx, event_rx] = rt::channel<AdapterEvent>(10000);
  auto [cmd_tx, cmd_rx] = rt::channel<BinanceSessionCommand>(10);
  auto [stop_tx, stop_rx] = rt::watch<bool>(false);
  auto [exit_tx, exit_rx] = rt::channel<ka::AdapterExit>(8);
  ka::BinanceTaskConfig cfg{std::move(cmd_rx), 20, BinanceMarket::Futures};
  ka::AdapterTaskArgs args{std::move(cfg), ka::BinanceSpec{}, event_tx, stop_rx, status, 9, exit_tx, {"BTCUSDT"}, 4};
  boost::asio::io_context ioc;
  auto task = rt::spawn(ioc.get_executor(), kb::binance_adapter_task(std::move(args), endpoints));
  ASSERT_TRUE(pump(ioc, event_rx, [&] {
    auto st = status->get(9);
    return st && std::holds_alternative<ka::StatusConnected>(*st);
  }));
  stop_tx.send_replace(true);
  ASSERT_TRUE(pump(ioc, event_rx, [&] { return task.is_finished(); }));
  auto exit = exit_rx.try_recv();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->id, 9u);
  EXPECT_EQ(exit->generation, 4u);
  EXPECT_EQ(exit->end, ka::SessionEnd(ka::Stopped{}));
  EXPECT_FALSE(exit_rx.try_recv().has_value());
}
