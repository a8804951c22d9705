/*
 * Runs the async side on a one-thread io_context and limits how often market changes wake the UI.
 * runtime_thread_main blocks on async_main, which spawns the core loop and the tick task and then
 * awaits the supervisor; when that returns, the core loop is joined and the ticks are aborted.
 * WakeThrottle keeps the time of the last wake and at most one timer. The ticker runs apart from
 * all this, on a plain thread with its own stop flag.
 */
#include "korvid/app/runtime.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include "korvid/runtime/block_on.h"
#include "korvid/runtime/task.h"
#include "korvid/runtime/time.h"
#include "korvid/util/log.h"

namespace korvid::app {
namespace {
spdlog::logger& logger() {
  static spdlog::logger& l = log::get("Korvid");
  return l;
}
}  // namespace

bool wake_throttle(core::SharedMarketStore& market, const ui::app::WakeProxy& proxy, Instant& last_wake,
                   const Clock& clock) {
  Instant now = clock.now();
  // A clock reading not past last_wake counts as zero elapsed, so the span is never negative and
  // the wake is dropped as too early.
  Nanos elapsed = now > last_wake ? now - last_wake : Nanos(0);
  if (elapsed < kWakeInterval) return false;
  {
    auto store = market->write();
    if (!store.poisoned()) {
      for (auto& [key, m] : store->markets) {
        if (!m.volumes_loaded) continue;
        // Each maximum is taken on its own and may come from a different price: levels (total 10,
        // sell 8, buy 2) and (9, 1, 8) give 10, 8 and 8.
        uint64_t total = 0, sell = 0, buy = 0;
        for (const auto& [price, v] : m.traded_volumes) {
          total = std::max(total, v.total);
          sell = std::max(sell, v.sell);
          buy = std::max(buy, v.buy);
        }
        // The ladders scale their volume bars by these: a change is one readers see.
        if (m.max_level_total != total || m.max_level_sell != sell || m.max_level_buy != buy) m.revision += 1;
        m.max_level_total = total;
        m.max_level_sell = sell;
        m.max_level_buy = buy;
        // Cleared so that the scan over all prices runs once per bulk load and not on every wake.
        m.volumes_loaded = false;
      }
    }
  }
  (void)proxy.send(ui::app::UiEvent::MarketChanged);  // the event loop may be gone
  // Read again because the lock and the scan take time: the interval counts from the send, not
  // from entry.
  last_wake = clock.now();
  return true;
}

// last_wake_ starts one full interval in the past, so the first wake goes out at once.
WakeThrottle::WakeThrottle(core::SharedMarketStore market, ui::app::WakeProxy proxy, rt::AsyncClock& clock,
                           rt::executor ex)
    : market_(std::move(market)),
      proxy_(std::move(proxy)),
      clock_(clock),
      ex_(std::move(ex)),
      last_wake_(clock.now() - kWakeInterval) {}

WakeThrottle::~WakeThrottle() {
  // The timer's callback captures `this`, so it must not stay armed past the object's life.
  if (trailing_) clock_.cancel_wake(*trailing_);
}

void WakeThrottle::wake() {
  if (wake_throttle(market_, proxy_, last_wake_, clock_)) {
    dropped_ = false;
    return;
  }
  dropped_ = true;
  if (trailing_) return;  // one trailing wake covers every drop before it
  // With the last wake at 100 ms, drops at 105 and 110 share the one timer set for 117.
  trailing_ = clock_.wake_at(ex_, last_wake_ + kWakeInterval, [this] { fire_trailing(); });
}

void WakeThrottle::fire_trailing() {
  trailing_.reset();
  // A wake that went out after the drop already showed its change.
  if (!dropped_) return;
  if (wake_throttle(market_, proxy_, last_wake_, clock_)) {
    dropped_ = false;
  } else {
    // Reached when a direct wake moved last_wake_ on and a later one was dropped before this timer
    // ran: a wake at 118 and a drop at 119 set it again for 135.
    trailing_ = clock_.wake_at(ex_, last_wake_ + kWakeInterval, [this] { fire_trailing(); });
  }
}

void heartbeat_check(core::SharedMarketStore& market, uint64_t now) {
  auto store = market->write();
  if (store.poisoned()) return;
  for (auto& [key, m] : store->markets) {
    if (!m.live) continue;
    // An event time ahead of `now` counts as no silence. The limit is strict: 15 s of silence
    // passes, 16 s does not.
    uint64_t silent = now > m.last_event_time ? now - m.last_event_time : 0;
    if (silent > kHeartbeatTimeoutSecs) {
      logger().warn("Instrument {} ({}) disconnected (heartbeat timeout)", key.symbol,
                    core::market_source_key_text(key.source));
    } else if (core::market_stream_stalled(m, now)) {
      // Only shown as stale: the socket is the session's to drop, by its own ping rules.
      logger().warn("Instrument {} ({}) stalled: no data for {} s", key.symbol,
                    core::market_source_key_text(key.source), now - m.data_second);
    } else {
      continue;
    }
    // Markets that are not live are skipped above, so each loss is logged once until an event
    // makes the market live again.
    m.live = false;
    ++m.revision;
  }
}

rt::awaitable<void> tick_task(core::SharedMarketStore market, rt::AsyncClock& clock) {
  auto ex = co_await boost::asio::this_coro::executor;
  rt::Interval interval(ex, clock, kTickPeriod, rt::MissedTick::Burst);
  for (;;) {
    co_await interval.tick();
    heartbeat_check(market, unix_seconds(clock.system_now()));
  }
}

rt::awaitable<void> async_main(RuntimeInputs in) {
  auto ex = co_await boost::asio::this_coro::executor;
  rt::AsyncClock& clock = in.hooks.clock ? *in.hooks.clock : rt::real_async_clock();
  // Copied before in.core is moved away, because the tick task works on the same store.
  auto market = in.core.market;
  auto core = rt::spawn(ex, core_event_loop(std::move(in.core), clock));
  auto ticks = rt::spawn(ex, tick_task(std::move(market), clock));
  logger().info("Using adapter (supervisor)");
  // The event sender is moved, not copied: one kept here would hold the channel open, and the join
  // below would never finish.
  adapters::SupervisorInputs sup{std::move(in.autostart), std::move(in.control), in.status, std::move(in.event_sender),
                                 std::move(in.commands), std::move(in.quik_store)};
  co_await adapters::adapter_supervisor(std::move(sup), std::move(in.hooks));
  (void)co_await core.join();  // ends once no sender of the event channel is left
  ticks.abort();
}

void runtime_thread_main(RuntimeInputs in) {
  try {
    boost::asio::io_context ctx(1);
    rt::block_on(ctx, async_main(std::move(in)));
  } catch (const std::exception& e) {
    // The UI keeps running without market data.
    std::fprintf(stderr, "runtime thread failed: %s\n", e.what());
  }
}

void ticker_thread_main(ui::app::WakeProxy proxy, const std::atomic<bool>& stop) {
  constexpr auto step = std::chrono::milliseconds(50);
  for (;;) {
    for (auto slept = std::chrono::milliseconds(0); slept < kTickerPeriod; slept += step) {
      if (stop.load()) return;
      std::this_thread::sleep_for(step);
    }
    // `stop` is checked once more after the last sleep, so a stop set during it prevents the Tick.
    if (stop.load() || !proxy.send(ui::app::UiEvent::Tick)) return;
  }
}

}  // namespace korvid::app
