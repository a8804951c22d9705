// The bridge server end to end: our listener on 127.0.0.1 port 0, the bridge simulator as its
// client, the watchdog and every timer on one test clock. Each case pumps the io_context a
// bounded number of times and ends its connections itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "korvid/adapters/quik/server.h"
#include "korvid/adapters/quik/server_reader.h"
#include "korvid/adapters/quik/server_watchdog.h"
#include "korvid/adapters/quik/server_writer.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/runtime/task.h"
#include "support/log_capture.h"
#include "support/quik_bridge_sim.h"
#include "support/test_clock.h"

namespace korvid::adapters::quik {
namespace {

namespace ev = core::events;
using testing::QuikBridgeSim;
using testing::QuikBridgeSimOptions;

constexpr uint64_t kAdapter = 1;

// run_quik_server as a task without a value (a valued task does not build with clang 14).
rt::awaitable<void> serve(ServerArgs a, std::shared_ptr<std::optional<std::string>> result) {
  *result = co_await run_quik_server(std::move(a));
}
constexpr uint64_t kStart = 1'700'000'000;

class BridgeServer : public ::testing::Test {
 protected:
  void SetUp() override { clock_.set_system(SystemTime(std::chrono::seconds(kStart))); }

  void TearDown() override {
    for (auto& s : sims_) s->stop();
    stop_.first.send_replace(true);
    pump_until([&] { return !server_.valid() || server_.is_finished(); });
    for (int i = 0; i < 50; ++i) io_.poll();
  }

  void start(std::vector<std::string> allowed = {}, std::string addr = "127.0.0.1:0") {
    status_->begin(kAdapter, 1);
    ServerArgs a{addr,    std::move(allowed), store_, events_.first, stop_.second,
                 status_, kAdapter,           1,      &clock_,       [this](uint16_t p) { port_ = p; }};
    server_ = rt::spawn(io_.get_executor(), serve(std::move(a), std::make_shared<std::optional<std::string>>()));
    auto [tx, rx] = rt::channel<QuikCommand>(1000);
    commands_.emplace(std::move(tx));
    rt::spawn(io_.get_executor(), bridge_command_handler(std::move(rx), store_, kAdapter, events_.first));
    ASSERT_TRUE(pump_until([&] { return port_ != 0 || server_.is_finished(); }));
  }

  // Ends the server and its bridges, then starts a new one on a new store: one case of a table.
  void fresh_server() {
    TearDown();
    io_.restart();
    sims_.clear();
    log_.clear();
    drain();
    all_.clear();
    pending_.clear();
    store_ = quik_store_new();
    stop_ = rt::watch(false);
    status_ = std::make_shared<ConnectionStatusTable>();
    server_ = {};
    port_ = 0;
    start();
  }

  QuikBridgeSim& sim(QuikBridgeSimOptions o = {}, uint16_t port = 0) {
    QuikBridgeSim& s = sim_started(std::move(o), port);
    EXPECT_TRUE(pump_until([&] { return s.connected(); }));
    return s;
  }

  // A simulator the server is to refuse: it ends without ever being seen connected.
  QuikBridgeSim& refused_sim(QuikBridgeSimOptions o = {}) {
    QuikBridgeSim& s = sim_started(std::move(o), 0);
    EXPECT_TRUE(pump_until([&] { return s.finished(); })) << "the server let the bridge in";
    return s;
  }

  QuikBridgeSim& sim_started(QuikBridgeSimOptions o, uint16_t port) {
    o.port = port != 0 ? port : port_;
    o.clock = &clock_;
    sims_.push_back(std::make_unique<QuikBridgeSim>(o));
    rt::spawn(io_.get_executor(), sims_.back()->run());
    return *sims_.back();
  }

  // Real socket I/O needs real waits; every loop here is bounded. The test clock moves 1 ms
  // a round so the writers' 50 ms ticks come.
  bool pump_until(const std::function<bool()>& pred, int rounds = 2000) {
    for (int i = 0; i < rounds; ++i) {
      for (size_t k = 0; k < poll_budget_ && io_.poll_one() > 0; ++k) {
      }
      if (pred()) return true;
      io_.run_one_for(std::chrono::milliseconds(2));
      clock_.advance(std::chrono::milliseconds(1));
    }
    return pred();
  }

  // Moves the test clock in steps, letting every task act at each step.
  void advance(std::chrono::milliseconds total, std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    for (auto t = std::chrono::milliseconds(0); t < total; t += step) {
      clock_.advance(step);
      for (int i = 0; i < 5; ++i) {
        io_.poll();
        io_.run_one_for(std::chrono::milliseconds(1));
      }
    }
  }

  void command(QuikCommand c) { ASSERT_TRUE(commands_->try_send(std::move(c)).ok()); }

  // Takes what the channel holds now.
  std::vector<core::AdapterEvent> drain() {
    std::vector<core::AdapterEvent> out;
    while (auto e = events_.second.try_recv()) out.push_back(std::move(*e));
    return out;
  }

  // Takes the events of kind T not taken yet, waiting until `want` are there (or the rounds
  // run out); events of other kinds stay for later calls.
  template <class T>
  std::vector<T> collect(size_t want = 1, int rounds = 2000) {
    std::vector<T> got;
    auto take = [&] {
      for (auto& e : drain()) {
        all_.push_back(e);
        pending_.push_back(std::move(e));
      }
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (auto* t = std::get_if<T>(&*it)) {
          got.push_back(std::move(*t));
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
      return got.size() >= want;
    };
    pump_until(take, rounds);
    return got;
  }

  size_t connections() const { return quik_store_heartbeats(*store_).size(); }

  template <class T>
  size_t count_seen() const {
    size_t n = 0;
    for (const auto& e : all_) n += std::holds_alternative<T>(e);
    return n;
  }

  testing::LogCapture log_;
  rt::TestClock clock_;  // outlives the io_context, whose pending frames cancel their wakes
  boost::asio::io_context io_;
  QuikStore store_ = quik_store_new();
  std::pair<rt::Sender<core::AdapterEvent>, rt::Receiver<core::AdapterEvent>> events_ =
      rt::channel<core::AdapterEvent>(100000);
  std::pair<rt::WatchSender<bool>, rt::WatchReceiver<bool>> stop_ = rt::watch(false);
  ConnectionStatusTablePtr status_ = std::make_shared<ConnectionStatusTable>();
  std::optional<rt::Sender<QuikCommand>> commands_;
  rt::Task<void> server_;
  uint16_t port_ = 0;
  // Handlers run in one pumping round: peers that reconnect at once always have more ready.
  size_t poll_budget_ = 100000;
  std::vector<std::unique_ptr<QuikBridgeSim>> sims_;
  std::vector<core::AdapterEvent> all_;      // every event seen
  std::vector<core::AdapterEvent> pending_;  // not taken by collect yet
};

// ---------------------------------------------------------------- peer rule and bind

TEST(QuikPeers, LoopbackAlwaysOthersOnlyWhenListed) {
  const std::vector<std::string> allowed = {"10.0.0.5", "fd00::7", "not an address"};
  struct Case {
    const char* peer;
    bool ok;
  } cases[] = {{"127.0.0.1", true},    {"127.8.9.10", true},      {"::1", true},     {"::ffff:127.0.0.1", true},
               {"10.0.0.5", true},     {"::ffff:10.0.0.5", true}, {"fd00::7", true}, {"10.0.0.6", false},
               {"192.168.1.2", false}, {"fd00::8", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(quik_peer_allowed(boost::asio::ip::make_address(c.peer), allowed), c.ok) << c.peer;
  }
  EXPECT_FALSE(quik_peer_allowed(boost::asio::ip::make_address("10.0.0.5"), {}));
}

// An IPv4 address of this machine's own that is not loopback (a LAN interface), if it has one.
std::optional<std::string> own_lan_ipv4() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> out;
  for (ifaddrs* i = list; i && !out; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    const auto a = boost::asio::ip::address_v4(ntohl(in->sin_addr.s_addr));
    if (!a.is_loopback() && !a.is_unspecified()) out = a.to_string();
  }
  freeifaddrs(list);
  return out;
}

// A bridge bound to all addresses and a peer from this machine's LAN address (the connection
// never leaves the machine): it gets in only when allowed_peers lists it.
class BridgeServerLan : public BridgeServer {
 protected:
  // Whether the server refused the peer; none when this machine has no LAN address.
  std::optional<bool> connect_from_lan(bool listed) {
    const std::optional<std::string> lan = own_lan_ipv4();
    if (!lan) return std::nullopt;
    start(listed ? std::vector<std::string>{"10.255.255.1", *lan} : std::vector<std::string>{"10.255.255.1"},
          "0.0.0.0:0");
    using boost::asio::ip::tcp;
    tcp::socket peer(io_);
    const auto ip = boost::asio::ip::make_address(*lan);
    boost::system::error_code ec;
    peer.open(tcp::v4(), ec);
    if (!ec) peer.bind(tcp::endpoint(ip, 0), ec);
    if (!ec) peer.connect(tcp::endpoint(ip, port_), ec);  // the kernel completes it; the server judges it after
    EXPECT_FALSE(ec) << ec.message();
    if (ec) return std::nullopt;
    const std::string from = *lan + ":" + std::to_string(peer.local_endpoint().port());
    const std::string refused = "connection from " + from + " refused: not in allowed_peers";
    EXPECT_TRUE(pump_until([&] { return log_.contains(refused) || log_.contains(" from " + from); }));
    EXPECT_TRUE(log_.contains("listening beyond this machine"));
    peer.close(ec);
    return log_.contains(refused);
  }
};

TEST_F(BridgeServerLan, APeerFromTheLanIsRefused) {
  const auto refused = connect_from_lan(false);
  if (!refused) GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
  EXPECT_TRUE(*refused);
}

TEST_F(BridgeServerLan, AListedLanPeerGetsIn) {
  const auto refused = connect_from_lan(true);
  if (!refused) GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
  EXPECT_FALSE(*refused);
}

TEST(QuikPeers, HostPort) {
  EXPECT_EQ(split_host_port("127.0.0.1:9001"), (std::pair<std::string, std::string>{"127.0.0.1", "9001"}));
  EXPECT_EQ(split_host_port("[::1]:9001"), (std::pair<std::string, std::string>{"::1", "9001"}));
  for (const char* bad : {"", "9001", "host:", ":9001"}) EXPECT_EQ(split_host_port(bad), std::nullopt) << bad;
}

TEST_F(BridgeServer, PortInUseFailsTheBindAndTheStatus) {
  start();
  const std::string taken = fmt::format("127.0.0.1:{}", port_);
  status_->begin(2, 1);
  ServerArgs a{taken, {}, store_, events_.first, stop_.second, status_, 2, 1, &clock_, {}};
  auto error = std::make_shared<std::optional<std::string>>();
  auto second = rt::spawn(io_.get_executor(), serve(std::move(a), error));
  ASSERT_TRUE(pump_until([&] { return second.is_finished(); }));
  EXPECT_TRUE(log_.contains("QuikAdapter: bind " + taken + " failed: "));
  EXPECT_TRUE(error->has_value());
  auto st = status_->get(2);
  ASSERT_TRUE(st && std::holds_alternative<StatusFailed>(*st));
  EXPECT_EQ(std::get<StatusFailed>(*st).label, taken);
  EXPECT_TRUE(std::holds_alternative<StatusConnected>(*status_->get(kAdapter)));
}

// ---------------------------------------------------------------- hello, readiness, ping, replay

TEST(QuikReader, BridgeVersionWarnings) {
  struct Case {
    std::optional<std::string> bridge;
    const char* warning;  // a part of the warning, or "" for none
  } cases[] = {{"20.3", "older than v20.4"}, {"v20.3", "older than v20.4"}, {"20.4", ""}, {"V20.10", ""}, {"21", ""},
               {std::nullopt, "no version"}, {"beta", "no version"}};
  for (const auto& c : cases) {
    testing::LogCapture log;
    check_bridge_version(3, Hello{"5.4", "cid", "1.0", c.bridge, std::nullopt});
    EXPECT_TRUE(log.contains(
        fmt::format("connection 3 H|: lua '5.4', protocol '1.0', bridge {}, artifact -", c.bridge.value_or("-"))));
    if (*c.warning) {
      EXPECT_TRUE(log.contains(c.warning)) << c.bridge.value_or("none");
      EXPECT_TRUE(log.contains("data accepted all the same"));
    } else {
      EXPECT_EQ(log.count("v20.4"), 0u) << c.bridge.value_or("none");
    }
  }
}

TEST_F(BridgeServer, HelloReadinessPingAndReplayOrder) {
  start();
  command(quik::Candles{"SBER", 60});
  command(quik::Subscribe{"SBER"});
  command(quik::Subscribe{"GAZP"});
  pump_until([&] { return log_.contains("CMD Subscribe: GAZP"); });
  QuikBridgeSimOptions o;
  o.greet = false;
  o.ping = false;
  auto& s = sim(o);
  EXPECT_TRUE(pump_until([&] { return s.received().size() >= 3; }));
  EXPECT_EQ(s.received(), (std::vector<std::string>{"S|GAZP", "S|SBER", "F|SBER|60"}));
  EXPECT_TRUE(log_.contains("connection 1 from 127.0.0.1:"));
  EXPECT_TRUE(log_.contains("applying 3 buffered subscription(s) to connection 1"));

  s.send_line("H|5.4|cid-a|1.0|20.3");
  s.send_line("T|SBER|1700000000|250|1|B");
  s.send_line("T|SBER|1700000000|250|1|B");
  s.send_line("P|1699999000");
  EXPECT_TRUE(pump_until([&] { return s.has_received("G|1699999000"); }));
  EXPECT_TRUE(log_.contains("connection 1 dropped market event before ready (1)"));
  EXPECT_FALSE(log_.contains("dropped market event before ready (2)"));  // within the second of the first
  EXPECT_TRUE(log_.contains("bridge 20.3 is older than v20.4"));
  auto info = collect<ev::BridgeInfo>();
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].info.client_id, "cid-a");
  EXPECT_EQ(info[0].connection_id, kAdapter);
  // Our clock, not the ping's stamp, says when it was last seen.
  EXPECT_EQ(quik_store_last_seen(*store_, 1), kStart);

  s.send_line("I|TQBR|SBER,GAZP");
  s.send_line("T|SBER|1700000001|250.5|3|S");
  auto trades = collect<ev::Trade>();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].price, 250.5);
  EXPECT_EQ(count_seen<ev::Instruments>(), 1u);

  // A hello after Ready gates market events again until the next instrument list.
  advance(std::chrono::milliseconds(1000));
  s.send_line("H|5.4|cid-a|1.0|v20.4");
  s.send_line("T|SBER|1700000002|251|1|B");
  s.send_line("P|5");
  EXPECT_TRUE(pump_until([&] { return s.has_received("G|5"); }));
  EXPECT_TRUE(log_.contains("connection 1 dropped market event before ready (3)"));
}

TEST_F(BridgeServer, RejectedProtocolClosesTheConnection) {
  start();
  QuikBridgeSimOptions o;
  o.greet = false;
  o.protocol = "1.0 ";
  auto& s = sim(o);
  s.send_line("H|5.4|cid|1.0 |v20.4");
  s.send_line("I|TQBR|SBER");
  s.send_line("P|77");
  EXPECT_TRUE(pump_until([&] { return s.finished(); }));
  EXPECT_TRUE(log_.contains("connection 1 protocol '1.0 ' rejected (expected '1.0')"));
  EXPECT_TRUE(log_.contains("connection 1 reader: closed"));
  EXPECT_FALSE(s.has_received("G|77"));
  for (auto& e : drain()) EXPECT_FALSE(std::holds_alternative<ev::Instruments>(e));
}

// ---------------------------------------------------------------- the full greeting and streams

TEST_F(BridgeServer, GreetingAccountsAndStreams) {
  start();
  auto& s = sim();
  auto snaps = collect<ev::AccountSnapshot>();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].connection_id, 1u);
  EXPECT_EQ(snaps[0].second_id, kAdapter);
  EXPECT_EQ(snaps[0].money.size(), 1u);
  EXPECT_EQ(snaps[0].margins.size(), 1u);
  EXPECT_EQ(count_seen<ev::Instruments>(), 2u);
  EXPECT_EQ(count_seen<ev::Spec>(), 3u);
  EXPECT_EQ(count_seen<ev::InstrumentRowUpdate>(), 3u);
  EXPECT_EQ(count_seen<ev::InstrumentExpiry>(), 1u);
  ASSERT_EQ(count_seen<ev::AccountInfo>(), 2u);
  for (const auto& e : all_) {
    if (auto* a = std::get_if<ev::AccountInfo>(&e)) {
      EXPECT_EQ(a->adapter_id, kAdapter);
      EXPECT_EQ(a->connection_id, 1u);
    }
  }
  EXPECT_TRUE(log_.contains("connection 1 error 0: simulator ready"));
  EXPECT_FALSE(log_.contains("account state: Z|end says"));

  command(quik::Subscribe{"BAD|SYM"});
  command(quik::Subscribe{std::string(65, 'S')});
  command(quik::Subscribe{"SBER"});
  EXPECT_TRUE(pump_until([&] { return s.has_received("S|SBER"); }));
  EXPECT_TRUE(log_.contains("CMD Subscribe: symbol holds '|': BAD|SYM, not sent"));
  EXPECT_TRUE(log_.contains("CMD Subscribe: symbol longer than 64 bytes (65 b), not sent"));
  EXPECT_EQ(s.count_received_prefix("S|"), 1u);
  advance(std::chrono::milliseconds(300));
  auto books = collect<ev::PartialBook>(2);
  ASSERT_GE(books.size(), 2u);
  EXPECT_EQ(books[0].bids.size(), 5u);
  EXPECT_EQ(books[0].asks.size(), 5u);
  EXPECT_GT(count_seen<ev::Trade>(), 0u);
  EXPECT_GT(count_seen<ev::LevelVolumeUpdate>(), 0u);

  // Refresh lines reach the bridge and come back.
  command(quik::RefreshAccounts{});
  command(quik::RefreshInstrumentRows{});
  EXPECT_EQ(collect<ev::AccountSnapshot>().size(), 1u);
  EXPECT_TRUE(s.has_received("B"));
  EXPECT_TRUE(s.has_received("W"));
}

TEST_F(BridgeServer, HistoryAndCandleBatches) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  command(quik::Candles{"SBER", 300});
  EXPECT_TRUE(pump_until([&] { return s.has_received("F|SBER|300"); }));
  advance(std::chrono::milliseconds(200));
  auto prints = collect<ev::EarlierPrints>();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].prints.size(), 100u);
  auto candles = collect<ev::Candles>(2);
  ASSERT_EQ(candles.size(), 2u);
  EXPECT_EQ(candles[0].period, 60u);  // built from the history prints, sent first
  EXPECT_EQ(candles[1].period, 300u);
  EXPECT_EQ(candles[1].candles.size(), 20u);
  EXPECT_TRUE(log_.contains("connection 1 candles SBER 300s: 20 candle(s)"));
}

// ---------------------------------------------------------------- orders

TEST_F(BridgeServer, OrdersRepliesFillsAndCancel) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  command(quik::OrderLine{"N|7|TQBR|SBER|B|M|0|3|ACC1|||TODAY|KORVID 7"});
  auto replies = collect<ev::TransactionReply>();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].trans_ref, "7");
  EXPECT_EQ(replies[0].adapter_id, kAdapter);
  ASSERT_TRUE(replies[0].order_num);
  const uint64_t num = *replies[0].order_num;
  auto states = collect<ev::OrderState>(2);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].status_text, "filled");
  EXPECT_EQ(states[1].filled, 3u);
  EXPECT_EQ(states[1].order_num, num);
  EXPECT_EQ(states[1].adapter_id, kAdapter);
  auto snaps = collect<ev::AccountSnapshot>();
  ASSERT_EQ(snaps.size(), 1u);
  ASSERT_EQ(snaps[0].trades.size(), 1u);
  EXPECT_EQ(snaps[0].trades[0].order_num, num);
  EXPECT_GT(snaps[0].trades[0].exchange, 0);
  EXPECT_TRUE(log_.contains("CMD OrderLine row 1: N|7|TQBR|SBER|B|M|0|3|ACC1|||TODAY|KORVID 7"));

  // A limit far below the market rests until cancelled.
  command(quik::OrderLine{"N|8|TQBR|SBER|B|L|100.00|2|ACC1|||GTC|KORVID 8"});
  auto r8 = collect<ev::TransactionReply>();
  ASSERT_EQ(r8.size(), 1u);
  command(quik::OrderLine{fmt::format("C|{}|TQBR|SBER", *r8[0].order_num)});
  auto cancelled = collect<ev::OrderState>(2);
  ASSERT_EQ(cancelled.size(), 2u);
  EXPECT_EQ(cancelled[1].status_text, "cancelled");
  EXPECT_TRUE(s.has_received(fmt::format("C|{}|TQBR|SBER", *r8[0].order_num)));

  // Refused before sending: a line break inside the line.
  command(quik::OrderLine{"N|9|TQBR|SBER|B|M|0|1|ACC1\n|||TODAY|KORVID 9"});
  pump_until([&] { return log_.contains("line holds CR or LF"); });
  EXPECT_FALSE(s.has_received("N|9|TQBR|SBER|B|M|0|1|ACC1"));
}

TEST_F(BridgeServer, OrderLinesGoToOneGreetedBridgeOrAreRejectedAtOnce) {
  start();
  command(quik::OrderLine{"N|11|TQBR|SBER|S|M|0|1|ACC1|||TODAY|KORVID 11"});
  auto none = collect<ev::TransactionReply>();
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].trans_ref, "11");
  EXPECT_EQ(none[0].status, 1u);
  EXPECT_EQ(none[0].message, kNoBridgeOrderText);
  EXPECT_TRUE(log_.contains("CMD OrderLine row 1: no live bridge connection"));

  QuikBridgeSimOptions quiet;
  quiet.greet = false;
  auto& ungreeted = sim(quiet);
  QuikBridgeSimOptions other;
  other.client_id = "sim-2";
  auto& greeted = sim(other);
  collect<ev::AccountSnapshot>();
  QuikBridgeSimOptions rejecting;
  rejecting.client_id = "sim-3";
  rejecting.order_reply = testing::SimOrderReply::Reject;
  auto& newest = sim(rejecting);
  collect<ev::AccountSnapshot>();
  command(quik::OrderLine{"N|12|TQBR|SBER|B|M|0|1|ACC1|||TODAY|KORVID 12"});
  auto r = collect<ev::TransactionReply>();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].status_text, "rejected");
  EXPECT_EQ(r[0].message, "Недостаточно средств");
  EXPECT_EQ(newest.count_received_prefix("N|12"), 1u);
  EXPECT_EQ(greeted.count_received_prefix("N|"), 0u);
  EXPECT_EQ(ungreeted.count_received_prefix("N|"), 0u);
}

// The QUIK venue asks the store whether a bridge takes lines now: with the simulator greeted a
// cancel's line reaches it; once the simulator has gone, a cancel and a new order are refused
// at once, in words, and no line is handed on.
TEST_F(BridgeServer, TheVenueRefusesAtOnceWhileNoBridgeTakesLines) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  core::SharedMarketStore market = core::market_store_new();
  core::market_store_entry(*market->write(), core::MarketSource::Quik, "SBER", "TQBR").price_precision = 2;
  size_t handed = 0;
  QuikVenue venue(
      [&](std::string line) {
        ++handed;
        return commands_->try_send(quik::OrderLine{std::move(line)}).ok();
      },
      nullptr, market, [&] { return quik_store_has_active(*store_, kAdapter); });
  core::trading::Order o;
  o.local_id = 8;
  o.connection_id = kAdapter;
  o.account = "ACC1";
  o.symbol = "SBER";
  o.kind = core::trading::OrderKind::Limit;
  o.quantity = 2;
  o.price = 100;
  o.venue_order_id = "555";
  EXPECT_TRUE(venue.cancel(o, kStart).empty());
  EXPECT_TRUE(pump_until([&] { return s.has_received("C|555|TQBR|SBER"); }));

  s.stop();
  ASSERT_TRUE(pump_until([&] { return !quik_store_has_active(*store_, kAdapter); }));
  const size_t before = handed;
  const auto cancel = venue.cancel(o, kStart);
  ASSERT_EQ(cancel.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<core::trading::venue_events::Rejected>(cancel[0]));
  EXPECT_EQ(std::get<core::trading::venue_events::Rejected>(cancel[0]).reason, kNoBridgeCancelText);
  const auto placed = venue.place(o, {}, kStart);
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<core::trading::venue_events::Rejected>(placed[0]));
  EXPECT_EQ(std::get<core::trading::venue_events::Rejected>(placed[0]).reason, kNoBridgeOrderText);
  EXPECT_EQ(handed, before) << "nothing is handed on for a bridge that is not there";
}

TEST_F(BridgeServer, LateAndDoubleReplies) {
  start();
  QuikBridgeSimOptions o;
  o.order_reply = testing::SimOrderReply::Late;
  auto& s = sim(o);
  collect<ev::AccountSnapshot>();
  command(quik::OrderLine{"N|21|TQBR|SBER|B|L|100|1|ACC1|||GTC|KORVID 21"});
  EXPECT_TRUE(pump_until([&] { return s.count_received_prefix("N|21") == 1; }));
  EXPECT_TRUE(collect<ev::TransactionReply>(1, 50).empty());
  advance(std::chrono::milliseconds(3200), std::chrono::milliseconds(100));
  EXPECT_EQ(collect<ev::TransactionReply>().size(), 1u);

  s.set_order_reply(testing::SimOrderReply::Twice);
  command(quik::OrderLine{"N|22|TQBR|SBER|B|L|100|1|ACC1|||GTC|KORVID 22"});
  auto twice = collect<ev::TransactionReply>(2);
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[0].trans_ref, "22");
  EXPECT_EQ(twice[1].trans_ref, "22");
}

// ---------------------------------------------------------------- replacement and heartbeat

TEST_F(BridgeServer, SameClientIdReplacesTheOlderConnection) {
  start();
  auto& first = sim();
  collect<ev::AccountSnapshot>();
  auto& second = sim();  // same client_id
  EXPECT_TRUE(pump_until([&] { return first.finished(); }));
  EXPECT_TRUE(log_.contains("connection 1 replaced by 2 (client_id sim-1)"));
  EXPECT_TRUE(log_.contains("connection 1 reader: closed"));
  EXPECT_FALSE(quik_store_contains(*store_, 1));
  EXPECT_TRUE(quik_store_contains(*store_, 2));
  EXPECT_TRUE(second.connected());
}

TEST_F(BridgeServer, SilentBridgeRemovedThenSourceDown) {
  start();
  rt::spawn(io_.get_executor(), quik_server_watchdog(store_, events_.first, &clock_));
  QuikBridgeSimOptions o;
  o.ping = false;
  auto& s = sim(o);
  collect<ev::AccountSnapshot>();
  advance(std::chrono::milliseconds(15000), std::chrono::milliseconds(500));
  EXPECT_TRUE(quik_store_contains(*store_, 1));
  advance(std::chrono::milliseconds(1500), std::chrono::milliseconds(500));
  EXPECT_TRUE(pump_until([&] { return s.finished(); }));
  EXPECT_TRUE(log_.contains("connection 1 dead (heartbeat timeout)"));
  collect<ev::SourceAlive>();
  EXPECT_EQ(count_seen<ev::SourceDown>(), 0u);
  advance(std::chrono::milliseconds(3500), std::chrono::milliseconds(500));
  EXPECT_EQ(collect<ev::SourceDown>().size(), 1u);
  EXPECT_TRUE(log_.contains("watchdog: no live connections, source disconnected"));
}

// A peer that greets and pings but never sends an instrument list holds its place, yet the
// QUIK source is live only while a bridge with data is there.
TEST_F(BridgeServer, APeerThatOnlyGreetsAndPingsIsNoLiveSource) {
  start();
  rt::spawn(io_.get_executor(), quik_server_watchdog(store_, events_.first, &clock_));
  QuikBridgeSimOptions o;
  o.greet = false;
  auto& impostor = sim(o);  // pings every second
  impostor.send_line("H|5.4|imp-1|1.0|v20.4");
  ASSERT_EQ(collect<ev::BridgeInfo>().size(), 1u);
  advance(std::chrono::milliseconds(3000), std::chrono::milliseconds(250));
  EXPECT_EQ(count_seen<ev::SourceAlive>() + collect<ev::SourceAlive>(1, 50).size(), 0u);

  QuikBridgeSimOptions real;
  real.client_id = "sim-real";
  auto& bridge = sim(real);
  EXPECT_FALSE(collect<ev::SourceAlive>().empty());
  bridge.stop();
  ASSERT_TRUE(pump_until([&] { return connections() == 1; }));
  advance(std::chrono::milliseconds(4000), std::chrono::milliseconds(250));
  EXPECT_EQ(collect<ev::SourceDown>().size(), 1u);
  EXPECT_TRUE(quik_store_contains(*store_, 1));  // the impostor is still connected
  EXPECT_FALSE(impostor.finished());
}

// ---------------------------------------------------------------- what one peer may hold

// A bridge greets at once; a peer that has not sent a hello 3 s after its accept is closed,
// whatever else it sent, and one whose hello came in time stays.
TEST_F(BridgeServer, APeerWithoutAHelloWithinThreeSecondsIsClosed) {
  struct Case {
    const char* name;
    bool ping;                       // the simulator's P line every second
    std::vector<std::string> lines;  // sent at once
    std::optional<std::string> late;  // sent 2.5 s after the connect
    bool kept;
  };
  const Case cases[] = {
      {"silent", false, {}, std::nullopt, false},
      {"pings and an instrument list but no hello", true, {"I|TQBR|SBER"}, std::nullopt, false},
      {"a hello short of its fields", false, {"H|5.4|cid-short"}, std::nullopt, false},
      {"a hello at once", false, {"H|5.4.2|cid-now|1.0|v20.4"}, std::nullopt, true},
      {"a hello after 2.5 s", false, {}, "H|5.4.2|cid-late|1.0|v20.4", true},
  };
  start();
  std::vector<QuikBridgeSim*> sims;
  for (const Case& c : cases) {
    QuikBridgeSimOptions o;
    o.greet = false;
    o.ping = c.ping;
    sims.push_back(&sim(o));
    for (const auto& l : c.lines) sims.back()->send_line(l);
  }
  ASSERT_TRUE(pump_until([&] { return connections() == std::size(cases); }));
  advance(std::chrono::milliseconds(2500));
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].late) sims[i]->send_line(*cases[i].late);
  advance(std::chrono::milliseconds(400));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(sims[i]->finished()) << cases[i].name << " before 3 s";
  advance(std::chrono::milliseconds(300));
  size_t closed = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].kept) {
      advance(std::chrono::milliseconds(50));
      EXPECT_FALSE(sims[i]->finished());
    } else {
      ++closed;
      EXPECT_TRUE(pump_until([&] { return sims[i]->finished(); }));
    }
  }
  EXPECT_EQ(connections(), std::size(cases) - closed);
  // Of peers accepted within one second only the first logs from its start; the others log
  // once they greet, and those that never do are left out.
  EXPECT_EQ(log_.count("sent no hello within 3 s: closing"), 1u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const bool logged = i == 0 || cases[i].kept;
    EXPECT_EQ(log_.contains(fmt::format("connection {} from 127.0.0.1:", i + 1)), logged) << cases[i].name;
    EXPECT_EQ(log_.contains(fmt::format("connection {} reader: closed", i + 1)), i == 0) << cases[i].name;
  }
}

// Only a few bridges at once: the one past them is refused and named, the refusals of one
// second share one line, and a place given up is taken by the next bridge.
TEST_F(BridgeServer, BridgesPastTheBoundAreRefusedAndNamed) {
  start();
  std::vector<QuikBridgeSim*> in;
  for (size_t i = 0; i < kMaxBridgeConnections; ++i) {
    QuikBridgeSimOptions o;
    o.client_id = fmt::format("sim-{}", i);
    in.push_back(&sim(o));
  }
  ASSERT_TRUE(pump_until([&] { return connections() == kMaxBridgeConnections; }));
  ASSERT_EQ(collect<ev::BridgeInfo>(kMaxBridgeConnections).size(), kMaxBridgeConnections);  // every one greeted
  ASSERT_TRUE(pump_until([&] { return quik_store_listed_len(*store_) == kMaxBridgeConnections; }));  // and listed
  EXPECT_EQ(status_->get(kAdapter), (ConnectionStatus{StatusConnected{"127.0.0.1:0"}}));
  for (int i = 0; i < 3; ++i) {
    QuikBridgeSimOptions o;
    o.client_id = fmt::format("extra-{}", i);
    refused_sim(o);
  }
  // The status, which the connection's chip shows, says why the bridge is not in.
  EXPECT_EQ(status_->get(kAdapter), (ConnectionStatus{StatusConnected{"127.0.0.1:0", true}}));
  const std::string why = fmt::format("refused: {} bridge connections already open", kMaxBridgeConnections);
  EXPECT_EQ(log_.count(why), 1u);
  EXPECT_TRUE(log_.contains("connection from 127.0.0.1:"));
  EXPECT_EQ(connections(), kMaxBridgeConnections);
  advance(std::chrono::milliseconds(1000), std::chrono::milliseconds(250));
  refused_sim();
  EXPECT_TRUE(log_.contains(why + " (2 more refused since the last line)"));
  // The bridges let in go on: pings answered.
  in[0]->send_line("P|4242");
  EXPECT_TRUE(pump_until([&] { return in[0]->has_received("G|4242"); }));

  in[1]->stop();
  ASSERT_TRUE(pump_until([&] { return connections() == kMaxBridgeConnections - 1; }));
  EXPECT_TRUE(pump_until([&] { return log_.contains("reader: closed"); }));
  QuikBridgeSimOptions o;
  o.client_id = "after";
  auto& after = sim(o);
  after.send_line("P|77");
  EXPECT_TRUE(pump_until([&] { return after.has_received("G|77"); }));
  EXPECT_FALSE(after.finished());
  EXPECT_EQ(status_->get(kAdapter), (ConnectionStatus{StatusConnected{"127.0.0.1:0"}}));
}

// Peers that never greet, or greet and ping but send no instrument list, and reconnect when
// closed, cannot keep a bridge out: with every place taken the oldest of them gives its place
// up (a greeted one only some seconds after its hello), and a bridge with data is never the one.
TEST_F(BridgeServer, UngreetedPeersMakeRoomForABridge) {
  struct Case {
    const char* name;
    bool greet;                 // "H|" with its own client id, then a ping every second
    bool greet_again;           // and "H|" once more every 2 s
    std::chrono::seconds hold;  // how long after its first hello a peer keeps its place
    const char* closed;         // the line of the first place given up
    size_t newcomers;           // more such peers, each taking the place of an older one
  };
  const Case cases[] = {
      {"never greeting", false, false, std::chrono::seconds(0),
       "connection 1 closed: no hello yet and every place taken;", 2 * kMaxBridgeConnections},
      {"greeting and pinging, never listing", true, false, kUnlistedGrace,
       "connection 1 closed: no instrument list 10 s after its hello and every place taken;",
       kMaxBridgeConnections - 1},
      {"greeting again and again, never listing", true, true, kUnlistedGrace,
       "connection 1 closed: no instrument list 10 s after its hello and every place taken;",
       kMaxBridgeConnections - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_server();
    size_t peer_no = 0;
    const auto peer = [&]() -> QuikBridgeSim& {
      QuikBridgeSimOptions o;
      o.greet = false;
      o.ping = c.greet;
      QuikBridgeSim& s = sim(o);
      if (c.greet) s.send_line(fmt::format("H|5.4|peer-{}|1.0|v20.4", peer_no++));
      return s;
    };
    std::vector<QuikBridgeSim*> early;
    for (size_t i = 0; i < kMaxBridgeConnections; ++i) early.push_back(&peer());
    ASSERT_TRUE(pump_until([&] { return connections() == kMaxBridgeConnections; }));
    if (c.greet) {
      ASSERT_EQ(collect<ev::BridgeInfo>(kMaxBridgeConnections).size(), kMaxBridgeConnections);
    }

    if (c.hold.count() > 0) {
      // Fresh from their hellos the peers hold every place: a bridge is refused, and told so.
      const auto before_end =
          std::chrono::duration_cast<std::chrono::milliseconds>(c.hold) - std::chrono::milliseconds(1000);
      for (auto t = std::chrono::milliseconds(0); t < before_end; t += std::chrono::milliseconds(2000)) {
        advance(std::min(std::chrono::milliseconds(2000), before_end - t));
        if (!c.greet_again) continue;
        for (size_t i = 0; i < early.size(); ++i) early[i]->send_line(fmt::format("H|5.4|peer-{}|1.0|v20.4", i));
        ASSERT_EQ(collect<ev::BridgeInfo>(early.size()).size(), early.size());
      }
      QuikBridgeSimOptions early_bridge;
      early_bridge.client_id = "sim-early";
      refused_sim(early_bridge);
      EXPECT_EQ(status_->get(kAdapter), (ConnectionStatus{StatusConnected{"127.0.0.1:0", true}}));
      EXPECT_FALSE(early[0]->finished());
      advance(std::chrono::milliseconds(1000));
    }
    const size_t refused_before = log_.count("refused:");
    auto& bridge = sim();
    EXPECT_TRUE(pump_until([&] { return early[0]->finished(); })) << "the oldest such peer kept its place";
    EXPECT_TRUE(log_.contains(c.closed));
    ASSERT_EQ(collect<ev::BridgeInfo>().size(), 1u);
    EXPECT_EQ(collect<ev::AccountSnapshot>().size(), 1u);  // the greeting went through whole

    // More such peers keep coming: each takes the place of an older one, never the bridge's.
    for (size_t i = 0; i < c.newcomers; ++i) {
      peer();
      ASSERT_TRUE(pump_until([&] { return connections() <= kMaxBridgeConnections; }));
    }
    EXPECT_TRUE(
        pump_until([&] { return std::all_of(early.begin(), early.end(), [](auto* s) { return s->finished(); }); }));
    EXPECT_FALSE(bridge.finished());
    bridge.send_line("P|31");
    EXPECT_TRUE(pump_until([&] { return bridge.has_received("G|31"); }));
    EXPECT_EQ(log_.count("refused:"), refused_before);
    if (c.hold.count() > 0) {
      // Fresh peers hold the other places now: one more is refused, yet with the bridge in
      // the status tells of no bridge kept out.
      QuikBridgeSimOptions late;
      late.greet = false;
      late.ping = false;
      refused_sim(late);
    }
    EXPECT_EQ(status_->get(kAdapter), (ConnectionStatus{StatusConnected{"127.0.0.1:0"}}));
    EXPECT_FALSE(bridge.finished());
  }
}

// A peer that connects, says nothing and connects again as soon as it is closed.
struct Churn {
  bool done = false;
  size_t connects = 0;
};

rt::awaitable<void> churn_peer(uint16_t port, std::shared_ptr<Churn> st) {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  const asio::ip::tcp::endpoint to(asio::ip::make_address("127.0.0.1"), port);
  while (!st->done) {
    asio::ip::tcp::socket s(ex);
    auto [ec] = co_await s.async_connect(to, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;  // the listener is gone
    ++st->connects;
    char buf[512];
    for (;;) {
      auto [e, n] = co_await s.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
      if (e) break;
    }
  }
}

// Twelve such peers churn through the places: their lines come about one peer a second, with
// the count of those left out, while a bridge that comes in the middle logs every line of its.
TEST_F(BridgeServer, ReconnectingPeersThatNeverGreetArePacedInTheLog) {
  start();
  command(quik::Subscribe{"SBER"});  // every connection gets it replayed, and says so
  ASSERT_TRUE(pump_until([&] { return log_.contains("no connections for broadcast: S|SBER"); }));
  poll_budget_ = 200;
  auto churn = std::make_shared<Churn>();
  for (int i = 0; i < 12; ++i) rt::spawn(io_.get_executor(), churn_peer(port_, churn));
  // The test clock moves 10 ms a round, so the churn's wall time stays bounded on a slow machine.
  const auto churn_for = [&](std::chrono::milliseconds total) {
    const Instant until = clock_.now() + total;
    while (clock_.now() < until) {
      for (size_t k = 0; k < poll_budget_ && io_.poll_one() > 0; ++k) {
      }
      io_.run_one_for(std::chrono::milliseconds(2));
      clock_.advance(std::chrono::milliseconds(10));
    }
  };
  const Instant from = clock_.now();
  churn_for(std::chrono::milliseconds(1000));
  const size_t connects_before_bridge = churn->connects;
  auto& bridge = sim();
  ASSERT_EQ(collect<ev::BridgeInfo>().size(), 1u);
  churn_for(std::chrono::milliseconds(1000));
  churn->done = true;
  const auto lines = log_.texts();
  const double seconds = std::chrono::duration<double>(clock_.now() - from).count();

  std::optional<uint64_t> bridge_id;
  for (const auto& [id, seen] : quik_store_heartbeats(*store_)) {
    if (quik_store_state(*store_, id) == BridgeConnState::Ready) bridge_id = id;
  }
  ASSERT_TRUE(bridge_id);
  const std::string own = fmt::format("connection {} ", *bridge_id);
  size_t others = 0;
  const std::string own_replay = fmt::format("applying 1 buffered subscription(s) to connection {}", *bridge_id);
  std::optional<size_t> accepted_at, replayed_at, greeted_at;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == own_replay) {
      replayed_at = i;
    } else if (lines[i].find(own) == std::string::npos) {
      ++others;
    } else if (lines[i].find(own + "from 127.0.0.1:") == 0) {
      accepted_at = i;
    } else if (lines[i].find(own + "H|: lua") == 0) {
      greeted_at = i;
    }
  }
  EXPECT_GT(connects_before_bridge, 100u) << "the peers did not churn";
  EXPECT_GT(churn->connects, 10 * others) << others << " lines for " << churn->connects << " connections";
  // One peer's story a second (accept, replay, eviction, reader and writer ends), and a few
  // lines of the server's own.
  EXPECT_LE(others, static_cast<size_t>(8 * (seconds + 1))) << others << " lines in " << seconds << " s";
  EXPECT_TRUE(log_.contains("more connections since the last such line, each logged only once it greets"));
  ASSERT_TRUE(accepted_at && replayed_at && greeted_at) << "the bridge's own lines are missing";
  EXPECT_LT(*accepted_at, *replayed_at);
  EXPECT_LT(*replayed_at, *greeted_at);
  EXPECT_FALSE(bridge.finished());
  EXPECT_EQ(log_.count("refused:"), 0u);
}

// A flood of market lines from a greeted peer before its instrument list: one warning line a
// second, each with the running count.
TEST_F(BridgeServer, MarketEventsBeforeReadyAreLoggedOnceASecond) {
  start();
  QuikBridgeSimOptions o;
  o.greet = false;
  o.ping = false;
  auto& s = sim(o);
  std::string flood = "H|5.4|cid-f|1.0|v20.4\n";
  for (int i = 0; i < 2000; ++i) flood += "T|SBER|1700000000|250|1|B\n";
  s.send_raw(flood + "P|1\n");
  ASSERT_TRUE(pump_until([&] { return s.has_received("G|1"); }));
  EXPECT_EQ(log_.count("dropped market event before ready"), 1u);
  EXPECT_TRUE(log_.contains("connection 1 dropped market event before ready (1)"));
  advance(std::chrono::milliseconds(1000));
  s.send_raw("T|SBER|1700000001|250|1|B\nT|SBER|1700000001|250|1|B\nP|2\n");
  ASSERT_TRUE(pump_until([&] { return s.has_received("G|2"); }));
  EXPECT_EQ(log_.count("dropped market event before ready"), 2u);
  EXPECT_TRUE(log_.contains("connection 1 dropped market event before ready (2001)"));
  EXPECT_EQ(collect<ev::Trade>(1, 50).size(), 0u);
}

// Lifts the soft open-file limit to `soft` for one test and puts the old one back.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t soft) {
    ok_ = getrlimit(RLIMIT_NOFILE, &old_) == 0 && soft <= old_.rlim_max;
    rlimit now = old_;
    now.rlim_cur = soft;
    ok_ = ok_ && setrlimit(RLIMIT_NOFILE, &now) == 0;
  }
  ~OpenFileLimit() {
    if (ok_) setrlimit(RLIMIT_NOFILE, &old_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  bool ok_ = false;
};

// A bridge socket never takes the descriptors kept for files: with the process near its
// open-file limit the peer is refused, and let in again once descriptors are free.
TEST_F(BridgeServer, NoBridgeTakesTheDescriptorsKeptForFiles) {
  start();
  constexpr rlim_t kLimit = 256;  // a quarter of it, 64, is kept
  std::vector<int> taken;
  {
    OpenFileLimit limit(kLimit);
    if (!limit.ok()) GTEST_SKIP() << "the open-file limit cannot be set to " << kLimit;
    // Descriptors go lowest first: once one numbered 200 comes, every lower one is in use.
    for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY)) {
      taken.push_back(fd);
      if (fd >= 200) break;
    }
    ASSERT_GE(taken.back(), 200) << "no descriptor numbered 200 came";
    refused_sim();
    EXPECT_TRUE(log_.contains(fmt::format("of {} allowed, the last 64 are kept for files", kLimit)));
    EXPECT_EQ(connections(), 0u);
    for (int fd : taken) close(fd);
  }
  QuikBridgeSimOptions o;
  o.client_id = "later";
  auto& later = sim(o);
  later.send_line("P|5");
  EXPECT_TRUE(pump_until([&] { return later.has_received("G|5"); }));
}

// ---------------------------------------------------------------- bad input

TEST_F(BridgeServer, OverLongLineClosesAfterHandlingWhatCameBefore) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  s.send_line("Z|money|F|C|x|SUR|0|1|2|3|4|5|6");  // a row that never gets its end marker
  s.send_line("T|SBER|1700000000|250|1|B");
  s.send_raw(std::string(65537, 'Q'));
  EXPECT_TRUE(pump_until([&] { return s.finished(); }));
  EXPECT_TRUE(log_.contains("connection 1 line longer than 65536 bytes: closing"));
  EXPECT_TRUE(log_.contains("connection 1 dropped 1 account row(s) without Z|end"));
  EXPECT_EQ(collect<ev::Trade>().size(), 1u);
}

TEST_F(BridgeServer, LongestLineIsAccepted) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  std::string line = "E|1|" + std::string(65535 - 4, 'x');  // 65,535 bytes plus the newline
  s.send_line(line);
  s.send_line("P|9");
  EXPECT_TRUE(pump_until([&] { return s.has_received("G|9"); }));
  EXPECT_TRUE(log_.contains("connection 1 error 1: xxx"));
  EXPECT_FALSE(log_.contains("line longer than"));
}

TEST_F(BridgeServer, InvalidUtf8AndUnknownKinds) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  s.send_line("V|TQBR|SBER|\xC3(bad|1|2|3|4");
  s.send_line("V|TQBR|GAZP|\xFF|1|2|3|4");
  s.send_line("W|1|2");
  s.send_line("MM|x");
  s.send_line("y|ignored");
  s.send_line("P|3");
  EXPECT_TRUE(pump_until([&] { return s.has_received("G|3"); }));
  EXPECT_EQ(log_.count("invalid UTF-8 replaced with U+FFFD"), 1u);
  EXPECT_TRUE(log_.contains("connection 1 parse error: unknown prefix: 'W' [5 b: W|1|2]"));
  EXPECT_TRUE(log_.contains("connection 1 parse error: unknown prefix: 'MM'"));
  auto rows = collect<ev::InstrumentRowUpdate>(5);
  ASSERT_EQ(rows.size(), 5u);  // three from the greeting, then these two
  EXPECT_EQ(rows[3].display_name, "\xEF\xBF\xBD(bad");
}

// Values the price key cannot hold stop at the reader as parse errors: no print, level or
// volume at 1e308 reaches the market, and the tick known from the greeting stays.
TEST_F(BridgeServer, ValuesThePriceKeyCannotHoldNeverBecomeEvents) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  s.send_line("M|SBER|1e-300|2|TQBR|10|0.1|RUB|0");
  s.send_line("T|SBER|1700000001|1e308|5|B");
  s.send_line("Q|SBER|1700000001|1|1e308|5|250.02|3");
  s.send_line("Y|SBER|1e308|1|1|1|1|1");
  s.send_line("D|SBER|1700000001|1e308|1|B");
  s.send_line("T|SBER|1700000002|250.01|5|B");
  s.send_line("P|77");
  ASSERT_TRUE(pump_until([&] { return s.has_received("G|77"); }));
  auto trades = collect<ev::Trade>();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].price, 250.01);
  auto books = collect<ev::PartialBook>();
  ASSERT_EQ(books.size(), 1u);
  EXPECT_TRUE(books[0].bids.empty());
  EXPECT_EQ(books[0].asks, (std::vector<core::DepthLevel>{{250.02, 3}}));
  advance(std::chrono::milliseconds(200));  // past the history flush
  EXPECT_TRUE(collect<ev::EarlierPrints>(1, 100).empty());
  EXPECT_EQ(count_seen<ev::LevelVolumeUpdate>(), 0u);
  for (const auto& e : all_) {
    if (auto* spec = std::get_if<ev::Spec>(&e); spec && spec->symbol == "SBER") {
      EXPECT_EQ(spec->tick_size, 0.01);
    }
  }
  for (const char* text : {"M: bad tick_size: 1e-300", "T: bad price: 1e308", "Y: bad price: 1e308",
                           "D: bad price: 1e308"}) {
    EXPECT_TRUE(log_.contains(std::string("connection 1 parse error: ") + text)) << text;
  }
  EXPECT_TRUE(log_.contains("Q: bad price: 1e308 (symbol=SBER) — level dropped"));
}

TEST_F(BridgeServer, HalfLineAtDisconnectIsHandled) {
  start();
  auto& s = sim();
  collect<ev::AccountSnapshot>();
  s.stop_after_half_line("T|SBER|1700000000|250|7|S");
  EXPECT_TRUE(pump_until([&] { return log_.contains("connection 1 reader: closed"); }));
  EXPECT_TRUE(log_.contains("connection 1 last line without newline (25 b)"));
  EXPECT_TRUE(log_.contains("connection 1 reader: EOF"));
  auto t = collect<ev::Trade>();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].qty, 7u);
}

TEST_F(BridgeServer, BridgeThatStopsReadingIsRemovedAfterTheWriteTimeout) {
  start();
  QuikBridgeSimOptions o;
  o.recv_buffer = 4096;
  auto& s = sim(o);
  collect<ev::AccountSnapshot>();
  s.set_read(false);
  const std::string big(60000, 'x');
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(quik_store_send_to_adapter(*store_, kAdapter, "E|" + big));
  advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(quik_store_contains(*store_, 1));
  advance(std::chrono::milliseconds(10500), std::chrono::milliseconds(500));
  EXPECT_TRUE(pump_until([&] { return log_.contains("connection 1 writer error: write not finished in 10 s"); }));
  EXPECT_FALSE(quik_store_contains(*store_, 1));
  s.stop();
}

// ---------------------------------------------------------------- the adapter task

TEST_F(BridgeServer, AdapterTaskReportsOnceAndClearsOnlyItsConnections) {
  start();  // adapter 1 with one bridge
  sim();
  collect<ev::AccountSnapshot>();
  auto q = rt::channel<QuikCommand>(10);
  auto x = rt::channel<AdapterExit>(8);
  auto& xrx = x.second;
  auto stop2 = rt::watch(false);
  status_->begin(2, 5);
  AdapterTaskArgs a{QuikTaskConfig{"127.0.0.1:0", std::move(q.second), store_},
                    QuikSpec{"127.0.0.1:0", {}},
                    events_.first,
                    stop2.second,
                    status_,
                    2,
                    x.first,
                    {},
                    5};
  uint16_t port2 = 0;
  rt::spawn(io_.get_executor(), quik_adapter_task(std::move(a), &clock_, [&](uint16_t p) { port2 = p; }));
  ASSERT_TRUE(pump_until([&] { return port2 != 0; }));
  QuikBridgeSimOptions o2;
  o2.client_id = "sim-2";
  sim(o2, port2);  // adapter 2's bridge
  collect<ev::AccountSnapshot>();
  ASSERT_EQ(connections(), 2u);
  stop2.first.send_replace(true);
  ASSERT_TRUE(pump_until([&] { return xrx.len() > 0; }));
  auto exit = xrx.try_recv();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->id, 2u);
  EXPECT_EQ(exit->generation, 5u);
  EXPECT_TRUE(std::holds_alternative<adapters::Stopped>(exit->end));
  EXPECT_TRUE(log_.contains("QuikAdapter on 127.0.0.1:0: stop signal"));
  EXPECT_TRUE(log_.contains("QuikAdapter on 127.0.0.1:0: listener closed"));
  EXPECT_TRUE(quik_store_contains(*store_, 1));  // adapter 1's bridge stays
  EXPECT_EQ(connections(), 1u);        // adapter 2's is gone
}

// Account rows that never see their end marker are capped: past the cap the run is dropped
// whole with one warning, its end marker sends nothing, and the next run is read as usual.
TEST_F(BridgeServer, AccountRowsWithoutAnEndMarkerAreCapped) {
  start();
  auto& s = sim();
  ASSERT_EQ(collect<ev::AccountSnapshot>().size(), 1u);  // the greeting's
  const std::string row = "Z|money|FIRM1|CL1|EQTV|SUR|0|1000000|1000000|0|1|0|0\n";
  std::string run;
  for (size_t i = 0; i < kMaxAccountRows + 5; ++i) run += row;
  s.send_raw(run + "Z|end|100005|0|0|1700000000\n" + row + "Z|end|1|0|0|1700000001\nP|5\n");
  ASSERT_TRUE(pump_until([&] { return s.has_received("G|5"); }, 20000));
  auto snaps = collect<ev::AccountSnapshot>();
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].money.size(), 1u);
  EXPECT_EQ(log_.count("connection 1 account state: 100000 rows without Z|end; the rows are dropped up to the next Z|end"),
            1u);
  EXPECT_TRUE(log_.contains("connection 1 account state: Z|end after 100005 dropped rows; no snapshot sent"));
  EXPECT_FALSE(log_.contains("Z|end says"));
}

// Two QUIK adapters on one store: subscription, candle and refresh lines go to the bridges
// of the adapter that was asked, and a bridge that connects later gets its own adapter's
// subscriptions only.
TEST_F(BridgeServer, CommandsReachOnlyTheBridgesOfTheAdapterAsked) {
  start();  // adapter 1, its command handler fed by command()
  auto& one = sim();
  collect<ev::AccountSnapshot>();
  auto q = rt::channel<QuikCommand>(10);
  auto x = rt::channel<AdapterExit>(8);
  auto stop2 = rt::watch(false);
  status_->begin(2, 5);
  AdapterTaskArgs a{QuikTaskConfig{"127.0.0.1:0", std::move(q.second), store_},
                    QuikSpec{"127.0.0.1:0", {}},
                    events_.first,
                    stop2.second,
                    status_,
                    2,
                    x.first,
                    {},
                    5};
  uint16_t port2 = 0;
  rt::spawn(io_.get_executor(), quik_adapter_task(std::move(a), &clock_, [&](uint16_t p) { port2 = p; }));
  ASSERT_TRUE(pump_until([&] { return port2 != 0; }));
  QuikBridgeSimOptions o2;
  o2.client_id = "sim-2";
  auto& two = sim(o2, port2);
  collect<ev::AccountSnapshot>();

  command(quik::Subscribe{"SBER"});
  command(quik::Candles{"SBER", 300});
  command(quik::RefreshAccounts{});
  command(quik::RefreshInstrumentRows{});
  ASSERT_TRUE(q.first.try_send(quik::Subscribe{"GAZP"}).ok());
  ASSERT_TRUE(pump_until([&] {
    return one.has_received("S|SBER") && one.has_received("F|SBER|300") && one.has_received("B") &&
           one.has_received("W") && two.has_received("S|GAZP");
  }));
  advance(std::chrono::milliseconds(300));
  EXPECT_FALSE(one.has_received("S|GAZP"));
  for (const char* line : {"S|SBER", "F|SBER|300", "B", "W"}) EXPECT_FALSE(two.has_received(line)) << line;

  QuikBridgeSimOptions o3;
  o3.client_id = "sim-3";
  auto& later = sim(o3, port2);
  ASSERT_TRUE(pump_until([&] { return later.has_received("S|GAZP"); }));
  advance(std::chrono::milliseconds(200));
  EXPECT_FALSE(later.has_received("S|SBER"));
  EXPECT_FALSE(later.has_received("F|SBER|300"));

  stop2.first.send_replace(true);
  ASSERT_TRUE(pump_until([&] { return x.second.len() > 0; }));
}

}  // namespace
}  // namespace korvid::adapters::quik
