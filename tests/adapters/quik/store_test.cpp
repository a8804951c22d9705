// The bridge store, the reader's history and candle buffers, and the watchdog's rules.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "korvid/adapters/quik/history.h"
#include "korvid/adapters/quik/server_watchdog.h"
#include "korvid/adapters/quik/store.h"
#include "korvid/runtime/task.h"
#include "support/log_capture.h"
#include "support/test_clock.h"

namespace korvid::adapters::quik {
namespace {

BridgeConnection conn(uint64_t id, uint64_t adapter = 1) {
  BridgeConnection c;
  c.id = id;
  c.adapter_id = adapter;
  return c;
}

// Taking empties the queue, so a second call for the same id returns just what was queued since
// the first.
std::vector<std::string> outbox(QuikStoreState& s, uint64_t id) { return quik_store_take_outbox(s, id); }

TEST(QuikStore, BookReplaysInKeyOrderAndUnsubscribeRemovesOnlyItsSymbol) {
  testing::LogCapture log;
  auto store = quik_store_new();
  for (const char* l : {"F|AAA|60", "S|BBB", "S|AAA", "F|AAA|300", "F|AAAX|60", "S|AAAX", "S|AAA"}) {
    quik_store_broadcast(*store, 1, l);
  }
  EXPECT_TRUE(log.contains("no connections for broadcast: S|AAA"));
  quik_store_register(*store, conn(1));
  // S lines come before F lines, and inside each group the rest of the line is compared as text.
  // F|AAAX|60 precedes F|AAA|300 because 'X' (0x58) sorts below '|' (0x7C), and 300 precedes 60
  // because '3' sorts below '6'.
  EXPECT_EQ(outbox(*store, 1),
            (std::vector<std::string>{"S|AAA", "S|AAAX", "S|BBB", "F|AAAX|60", "F|AAA|300", "F|AAA|60"}));
  EXPECT_TRUE(log.contains("applying 6 buffered subscription(s) to connection 1"));

  // U|AAA takes S|AAA and both F|AAA lines out of the book but leaves AAAX, which merely shares
  // the prefix. W is sent but not kept, and the repeated S|BBB adds no second entry, so connection
  // 2 replays three lines.
  quik_store_broadcast(*store, 1, "U|AAA");
  quik_store_broadcast(*store, 1, "W");
  quik_store_broadcast(*store, 1, "S|BBB");
  EXPECT_EQ(outbox(*store, 1), (std::vector<std::string>{"U|AAA", "W", "S|BBB"}));  // each broadcast is sent
  quik_store_register(*store, conn(2));
  EXPECT_EQ(outbox(*store, 2), (std::vector<std::string>{"S|AAAX", "S|BBB", "F|AAAX|60"}));
  EXPECT_TRUE(outbox(*store, 99).empty());
}

// Each adapter has its own book and its own bridges: what one is asked never reaches the
// bridges of another, now or when they connect later.
TEST(QuikStore, BroadcastsAndBooksStayWithTheirAdapter) {
  testing::LogCapture log;
  auto store = quik_store_new();
  quik_store_register(*store, conn(1, 7));
  quik_store_register(*store, conn(2, 8));
  quik_store_broadcast(*store, 7, "S|SBER");
  quik_store_broadcast(*store, 7, "B");
  quik_store_broadcast(*store, 8, "F|GAZP|60");
  EXPECT_EQ(outbox(*store, 1), (std::vector<std::string>{"S|SBER", "B"}));
  EXPECT_EQ(outbox(*store, 2), std::vector<std::string>{"F|GAZP|60"});
  // Adapter 9 has no bridge, so the line is logged as unsent even though 7 and 8 have theirs. It
  // still enters the book of 9, and connection 4 gets it on registering.
  quik_store_broadcast(*store, 9, "S|LKOH");
  EXPECT_TRUE(log.contains("no connections for broadcast: S|LKOH"));
  EXPECT_TRUE(outbox(*store, 1).empty());
  quik_store_register(*store, conn(3, 8));
  EXPECT_EQ(outbox(*store, 3), std::vector<std::string>{"F|GAZP|60"});
  quik_store_register(*store, conn(4, 9));
  EXPECT_EQ(outbox(*store, 4), std::vector<std::string>{"S|LKOH"});
}

TEST(QuikStore, AdapterSendsAndTheTransactionBridge) {
  auto store = quik_store_new();
  quik_store_register(*store, conn(1, 7));
  quik_store_register(*store, conn(2, 7));
  quik_store_register(*store, conn(3, 8));
  EXPECT_FALSE(quik_store_send_to_adapter(*store, 9, "X"));
  EXPECT_TRUE(quik_store_send_to_adapter(*store, 7, "X"));
  EXPECT_EQ(outbox(*store, 1), std::vector<std::string>{"X"});
  EXPECT_EQ(outbox(*store, 2), std::vector<std::string>{"X"});
  EXPECT_TRUE(outbox(*store, 3).empty());

  // Transactions: never an un-greeted bridge, and only the newest greeted one.
  EXPECT_FALSE(quik_store_send_to_active(*store, 7, "N|1"));
  // Takes the next number from the counter that the store passes to the callback. Connection 2 is
  // greeted before 1, so 1 holds the higher number and gets N|2 although its id is lower. The
  // refused N|1 is not kept for it.
  auto greet = [&](uint64_t id) {
    quik_store_with(*store, id, [](BridgeConnection& c, uint64_t& seq) { c.greeted_seq = seq++; });
  };
  greet(2);
  greet(1);
  EXPECT_TRUE(quik_store_send_to_active(*store, 7, "N|2"));
  EXPECT_EQ(outbox(*store, 1), std::vector<std::string>{"N|2"});
  EXPECT_TRUE(outbox(*store, 2).empty());
  EXPECT_FALSE(quik_store_send_to_active(*store, 8, "N|3"));
}

TEST(QuikStore, GateSameClientClearByAdapter) {
  auto store = quik_store_new();
  for (uint64_t id : {5, 3, 4}) quik_store_register(*store, conn(id, id == 4 ? 2 : 1));
  quik_store_with(*store, 5, [](BridgeConnection& c, uint64_t&) { c.client_id = "cid"; });
  quik_store_with(*store, 3, [](BridgeConnection& c, uint64_t&) { c.client_id = "cid"; });
  // The last argument is the id to leave out, so that a connection does not find itself. Leaving
  // out 9 keeps both 3 and 5, and the lower id is returned although 5 was registered first.
  EXPECT_EQ(quik_store_find_same_client(*store, "cid", 9), 3u);
  EXPECT_EQ(quik_store_find_same_client(*store, "cid", 3), 5u);
  EXPECT_EQ(quik_store_find_same_client(*store, "other", 9), std::nullopt);

  // Asking the gate is what counts the drop: a NotReady answer adds one to dropped, so a call made
  // just to look at the state would change the number.
  for (uint64_t n : {1, 2, 3}) {
    auto g = quik_store_market_gate(*store, 5);
    EXPECT_EQ(g.gate, MarketGate::NotReady);
    EXPECT_EQ(g.dropped, n);
  }
  quik_store_with(*store, 5, [](BridgeConnection& c, uint64_t&) { c.state = BridgeConnState::Ready; });
  EXPECT_EQ(quik_store_market_gate(*store, 5).gate, MarketGate::Ready);
  EXPECT_EQ(quik_store_market_gate(*store, 42).gate, MarketGate::Missing);

  // Removal drops the record, which tells the reader watching it.
  auto alive = rt::watch(true);
  auto& rx = alive.second;
  // The sender moves into the record, which then holds its sole shared_ptr. Erasing the record
  // destroys the sender, and rx sees that without a value being sent.
  quik_store_with(*store, 4, [&](BridgeConnection& c, uint64_t&) {
    c.alive = std::make_shared<rt::WatchSender<bool>>(std::move(alive.first));
  });
  quik_store_clear_adapter(*store, 1);
  EXPECT_FALSE(quik_store_contains(*store, 5));
  EXPECT_TRUE(quik_store_contains(*store, 4));
  EXPECT_TRUE(rx.sender_alive());
  quik_store_clear_adapter(*store, 2);
  EXPECT_FALSE(rx.sender_alive());
  EXPECT_EQ(quik_store_next_id(*store), 1u);
  EXPECT_EQ(quik_store_next_id(*store), 2u);
}

TEST(QuikHistory, Buffers) {
  CandleSetBuffer c;
  // Candles are keyed by symbol, interval and time. The fourth call has the key of the first and
  // replaces it whole: volume becomes 9, not 5 + 9. Draining sorts by symbol, then time.
  candle_buffer_upsert(c, BridgeCandle{"B", 60, 120, 1, 2, 1, 2, 5});
  candle_buffer_upsert(c, BridgeCandle{"A", 300, 0, 1, 1, 1, 1, 1});
  candle_buffer_upsert(c, BridgeCandle{"B", 60, 60, 1, 1, 1, 1, 1});
  candle_buffer_upsert(c, BridgeCandle{"B", 60, 120, 3, 4, 3, 4, 9});  // replaces
  auto sets = candle_buffer_drain(c);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].symbol, "A");
  ASSERT_EQ(sets[1].candles.size(), 2u);
  EXPECT_EQ(sets[1].candles[0].time, 60u);
  EXPECT_EQ(sets[1].candles[1], (core::Bar{120, 3, 4, 3, 4, 9, 0}));
  EXPECT_TRUE(c.empty());

  HistoryBuffer h;
  history_buffer_add(h, HistoryTrade{"S", 61, 10, 1, 2});
  history_buffer_add(h, HistoryTrade{"S", 62, 12, 2, 0});
  history_buffer_add(h, HistoryTrade{"S", 125, 11, 3, 1});
  history_buffer_add(h, HistoryTrade{"R", 1, 5, 1, 1});
  EXPECT_EQ(h.rows, 4u);
  auto prints = history_buffer_take_prints(h);
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0].first, "R");
  EXPECT_EQ(prints[1].second[0].side, 1);  // unknown side stored as a buy
  EXPECT_EQ(prints[1].second[1].side, 0);
  auto candles = history_buffer_take_candles(h);
  ASSERT_EQ(candles.size(), 2u);
  // A bar starts at the print's time rounded down to 60 s: 61 and 62 fall in 60, 125 in 120. The
  // first has volume 1 + 2 = 3, and its last field counts its 2 prints. Taking the prints earlier
  // left the candles in place.
  EXPECT_EQ(candles[1].second, (std::vector<core::Bar>{{60, 10, 12, 10, 12, 3, 2}, {120, 11, 11, 11, 11, 3, 1}}));
}

TEST(QuikWatchdog, DeadConnections) {
  // The pairs are id and last-seen second. At 100, 85 is 15 s old and stays, while 84 is 16 s old
  // and dead. 200 lies ahead of the clock and must count as alive; a plain unsigned subtraction
  // would wrap to a huge age.
  EXPECT_EQ(dead_connections({{1, 85}, {2, 84}, {3, 200}, {4, 0}}, 100), (std::vector<uint64_t>{2, 4}));
  EXPECT_TRUE(dead_connections({}, 100).empty());
}

// The watchdog on the test clock: removal after 15 s of silence, SourceDown 2 s after the store empties.
TEST(QuikWatchdog, RemovesSilentAndReportsSource) {
  testing::LogCapture log;
  rt::TestClock clock;
  boost::asio::io_context io;
  clock.set_system(SystemTime(std::chrono::seconds(1'000'000)));
  auto store = quik_store_new();
  auto ch = rt::channel<core::AdapterEvent>(64);
  auto& rx = ch.second;
  auto task = rt::spawn(io.get_executor(), quik_server_watchdog(store, ch.first, &clock));
  // Polls after each second so that the watchdog handles one tick before the clock moves again;
  // the event counts below depend on one tick per second.
  auto step = [&](int secs) {
    for (int i = 0; i < secs; ++i) {
      clock.advance(std::chrono::seconds(1));
      io.poll();
    }
  };
  // Empties the channel and returns positions in the AdapterEvent variant. A new alternative
  // placed ahead of SourceAlive or SourceDown would shift the 14 and 15 expected below.
  auto drain = [&] {
    std::vector<size_t> kinds;
    while (auto e = rx.try_recv()) kinds.push_back(e->index());
    return kinds;
  };
  io.poll();
  step(3);
  EXPECT_TRUE(drain().empty());  // never live: no event

  BridgeConnection c = conn(1);
  c.last_seen = 1'000'003;
  c.listed = true;  // a bridge that has sent its instrument list
  quik_store_register(*store, std::move(c));
  step(15);  // 15 s old: stays
  EXPECT_TRUE(quik_store_contains(*store, 1));
  EXPECT_EQ(drain(), std::vector<size_t>(15, 14));  // SourceAlive each tick
  // The clock now reads 1,000,019, 16 s after last_seen, so the bridge is removed and this tick
  // sends no SourceAlive. The next two ticks are silent as well, and SourceDown comes at
  // 1,000,022.
  step(1);
  EXPECT_FALSE(quik_store_contains(*store, 1));
  EXPECT_TRUE(log.contains("connection 1 dead (heartbeat timeout)"));
  step(2);
  EXPECT_TRUE(drain().empty());
  step(1);
  EXPECT_EQ(drain(), std::vector<size_t>{15});  // SourceDown, once
  step(5);
  EXPECT_TRUE(drain().empty());
  // With the store empty the watchdog has nothing to send and so does not notice the closed
  // channel. A fresh, listed bridge gives the next tick an event to send; that send fails and the
  // task ends.
  rx.close();
  BridgeConnection c2 = conn(2);
  c2.last_seen = unix_seconds(clock.system_now());
  c2.listed = true;
  quik_store_register(*store, std::move(c2));
  step(1);
  EXPECT_TRUE(task.is_finished());
  EXPECT_TRUE(log.contains("watchdog: market channel closed, exiting"));
}

}  // namespace
}  // namespace korvid::adapters::quik
