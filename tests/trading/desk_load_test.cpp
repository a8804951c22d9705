// The Binance venue thread against the outside feed's order desk under load, on a clock moved
// by hand: the thread's own loop waits on it, the desk counts the exchange's request weight on
// it. The desk holds 2,000 orders placed elsewhere and 2,000 of the program's own; all vanish
// while the user stream is down. At the next open the orders placed elsewhere leave the list at
// once, the program's own are looked up within the weight the exchange allows (no 429, no 418),
// and an order the trader places in the middle reaches the desk ahead of the lookups.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "feed_orders.h"
#include "korvid/adapters/binance/rest.h"
#include "korvid/adapters/binance/venue.h"
#include "support/fake_binance.h"
#include "support/manual_clock.h"

namespace tr = korvid::core::trading;
namespace kb = korvid::adapters::binance;
using korvid::test::FakeRequest;
using korvid::test::FakeResponse;
using namespace std::chrono_literals;

namespace {

const tr::AccountRef kAccount{"main", 5};

// The venue thread's waits move the clock instead of passing; `before` runs first and may send
// a command (true when it did), as a trader's click comes while the thread waits.
class ClockWaiter final : public kb::VenueWaiter {
 public:
  ClockWaiter(korvid::ManualClock& clock, std::function<bool()> before) : clock_(clock), before_(std::move(before)) {}
  bool wait(kb::VenueQueue<kb::VenueCommand>::Receiver& rx, korvid::Nanos d, bool for_command) override {
    if (before_() && for_command) return false;
    if (rx.wait_for(0ns, false)) return true;
    clock_.advance(d);
    return false;
  }

 private:
  korvid::ManualClock& clock_;
  std::function<bool()> before_;
};

tr::Order limit_buy(uint32_t id) {
  tr::Order o;
  o.local_id = id;
  o.symbol = "BTCUSDT";
  o.kind = tr::OrderKind::Limit;
  o.price = 44000;
  o.quantity = 0.01;
  return o;
}

// A desk, the venue thread's loop over it, and what came back.
struct LoadedDesk {
  korvid::ManualClock clock;
  korvid::feed::OrderDesk desk;
  korvid::test::FakeHttpServer rest{std::chrono::seconds(120)};
  kb::RateLimitGate gate{clock};
  std::mutex mutex;
  std::optional<korvid::Instant> reached;  // the trader's order at the desk; guarded by mutex
  std::string watched;                      // its client id

  LoadedDesk() {
    desk.use_clock([this] { return clock.now(); });
    rest.route("GET", "/fapi/v1/time", FakeResponse::json(R"({"serverTime":1767225600000})"));
    rest.fallback([this](const FakeRequest& r) {
      if (r.method == "POST") {
        std::lock_guard lock(mutex);
        if (!watched.empty() && r.param("newClientOrderId") == watched && !reached) reached = clock.now();
      }
      return desk.answer(r);
    });
  }
};

// Events until `done` holds of what came so far, bounded in real time.
template <class Done>
bool gather(kb::VenueEventQueue::Receiver& rx, std::vector<tr::VenueEvent>& got, Done done) {
  for (int i = 0; i < 60000 && !done(); ++i) {
    bool any = false;
    while (auto e = rx.try_recv()) {
      got.push_back(std::move(*e));
      any = true;
    }
    if (!any) std::this_thread::sleep_for(1ms);
  }
  return done();
}

template <class T>
size_t count_of(const std::vector<tr::VenueEvent>& got, const std::function<bool(const T&)>& pred = {}) {
  size_t n = 0;
  for (const auto& e : got)
    if (const auto* v = std::get_if<T>(&e); v && (!pred || pred(*v))) ++n;
  return n;
}

TEST(DeskLoad, VanishedOrdersLeaveWithinTheWeightAndTheTradersOrderGoesFirst) {
  LoadedDesk d;
  d.desk.hold_from_elsewhere(1998);  // 2,000 orders placed elsewhere
  kb::Endpoints endpoints;
  endpoints.futures_rest = d.rest.base();
  auto client = kb::binance_client_new(korvid::adapters::BinanceMarket::Futures, "k", "s", d.clock, endpoints);
  ASSERT_TRUE(client.ok());
  client->gate = &d.gate;
  kb::VenueThreadState state;
  state.account = kAccount;
  using Commands = kb::VenueQueue<kb::VenueCommand>;
  std::optional<std::pair<Commands::Sender, Commands::Receiver>> commands(Commands::make());
  Commands::Receiver cmd_rx = std::move(commands->second);
  Commands::Sender& cmd_tx = commands->first;
  auto queues = kb::VenueEventQueue::make();
  auto& ev_tx = queues.first;
  auto& ev_rx = queues.second;

  constexpr uint32_t kTraders = 3001;
  std::optional<korvid::Instant> lookups_from, sent;
  std::mutex hook_mutex;
  const auto weak = cmd_tx.weak();
  ClockWaiter waiter(d.clock, [&] {
    std::lock_guard lock(hook_mutex);
    if (!lookups_from || sent || d.clock.now() < *lookups_from + 30s) return false;
    auto tx = Commands::Sender::from_weak(weak);
    if (!tx) return false;
    sent = d.clock.now();
    return tx->send(kb::VenuePlace{limit_buy(kTraders), 3, 1});
  });
  std::thread thread([&] { kb::venue_thread_run(client.value(), state, cmd_rx, ev_tx, waiter); });
  // However the test ends, the queue ends and the thread returns.
  struct Join {
    std::function<void()> fn;
    ~Join() { fn(); }
  } join{[&] {
    commands.reset();
    thread.join();
  }};

  // The first open lists what the desk holds.
  std::vector<tr::VenueEvent> got;
  cmd_tx.send(kb::VenueResync{});
  ASSERT_TRUE(gather(ev_rx, got, [&] { return count_of<tr::venue_events::PositionSnapshot>(got) == 1; }));
  EXPECT_EQ(count_of<tr::venue_events::Held>(got), 2000u);
  // 2,000 of the program's own, placed within the weight too.
  for (uint32_t id = 1; id <= 2000; ++id) cmd_tx.send(kb::VenuePlace{limit_buy(id), 3, 1});
  got.clear();
  ASSERT_TRUE(gather(ev_rx, got, [&] { return count_of<tr::venue_events::Accepted>(got) == 2000; }));

  // All vanish while the stream is down; it opens again.
  EXPECT_EQ(d.desk.forget_all(), 4000u);
  const size_t asked_before = d.rest.count("GET", "/fapi/v1/order");
  {
    std::lock_guard lock(d.mutex);
    d.watched = kb::client_order_id(kTraders);
  }
  {
    std::lock_guard lock(hook_mutex);
    lookups_from = d.clock.now();
  }
  got.clear();
  cmd_tx.send(kb::VenueResync{});
  const auto gone_own = [](const tr::venue_events::Cancelled& c) { return c.gone && c.resync; };
  ASSERT_TRUE(gather(ev_rx, got, [&] {
    return count_of<tr::venue_events::Cancelled>(got, gone_own) == 2000 &&
           count_of<tr::venue_events::PositionSnapshot>(got) == 1;
  }));
  const korvid::Instant done = d.clock.now();

  // Placed elsewhere: gone at once, in the open's first answers, never looked up.
  const auto gone_held = [](const tr::venue_events::Held& h) { return h.gone; };
  EXPECT_EQ(count_of<tr::venue_events::Held>(got, gone_held), 2000u);
  ASSERT_TRUE(std::holds_alternative<tr::venue_events::Held>(got.front()));
  EXPECT_EQ(d.rest.count("GET", "/fapi/v1/order") - asked_before, 2000u);
  for (const auto& r : d.rest.requests())
    if (r.method == "GET" && r.path == "/fapi/v1/order") {
      EXPECT_FALSE(r.param("orderId")) << r.query;
    }

  // Within the exchange's weight the whole time, leaving the market data its share of the
  // minute, and not slower than that weight makes it.
  const uint32_t peak = d.desk.peak_weight();
  EXPECT_EQ(d.desk.throttled(), 0u);
  EXPECT_LE(peak, kb::kOrderWeightBudget);
  EXPECT_LT(kb::kOrderWeightBudget, kb::kWeightPerMinute);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(done - *lookups_from);
  EXPECT_LE(took, 150s);

  // The trader's order: at the desk the moment it was sent.
  ASSERT_TRUE(sent) << "the lookups never waited for the weight";
  std::optional<korvid::Instant> reached;
  {
    std::lock_guard lock(d.mutex);
    reached = d.reached;
  }
  ASSERT_TRUE(reached);
  const auto to_desk = std::chrono::duration_cast<std::chrono::milliseconds>(*reached - *sent);
  EXPECT_LE(to_desk, 1000ms);
  std::printf("desk load: peak weight %u a minute; 2000 lookups in %lld s; the trader's order at the desk after %lld ms\n",
              peak, static_cast<long long>(took.count()), static_cast<long long>(to_desk.count()));
}

}  // namespace
