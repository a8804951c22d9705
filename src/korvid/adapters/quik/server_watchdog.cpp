/*
 * Drops bridge connections that have gone silent, then reports the source as alive or down from
 * what the store still holds. Both steps run in one loop in that order, so a connection removed in
 * a tick no longer counts in that tick's report. The loop's own flags remember whether the source
 * was ever alive and whether its loss was already told.
 */
#include "korvid/adapters/quik/server_watchdog.h"

#include <boost/asio/this_coro.hpp>

#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::adapters::quik {

namespace {

spdlog::logger& dlog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::server_watchdog");
  return l;
}

}  // namespace

std::vector<uint64_t> dead_connections(const std::vector<std::pair<uint64_t, uint64_t>>& heartbeats, uint64_t now) {
  std::vector<uint64_t> out;
  for (const auto& [id, seen] : heartbeats) {
    // Last seen at 100, a connection is kept at 115 (age 15) and listed at 116.
    if (sat_sub(now, seen) > kHeartbeatTimeoutSecs) out.push_back(id);
  }
  return out;
}

rt::awaitable<void> quik_server_watchdog(QuikStore store, rt::Sender<core::AdapterEvent> events,
                                         rt::AsyncClock* clock_in) {
  rt::AsyncClock& clock = clock_in ? *clock_in : rt::real_async_clock();
  auto ex = co_await boost::asio::this_coro::executor;
  rt::Interval tick(ex, clock, std::chrono::seconds(1), rt::MissedTick::Skip);
  uint64_t next_scan = unix_seconds(clock.system_now());
  bool live = false, reported = false, armed = false;
  uint64_t empty_since = 0;
  for (;;) {
    (void)co_await tick.tick();
    const uint64_t now = unix_seconds(clock.system_now());
    if (now >= next_scan) {
      next_scan = now + 1;
      for (uint64_t id : dead_connections(quik_store_heartbeats(*store), now)) {
        // It may have pinged or gone since the list was taken.
        auto seen = quik_store_last_seen(*store, id);
        if (!seen || sat_sub(now, *seen) <= kHeartbeatTimeoutSecs) continue;
        // The returned record is dropped here, after the store has let its lock go. An id already
        // gone gives nothing and no log line.
        if (quik_store_remove(*store, id)) dlog().info("connection {} dead (heartbeat timeout)", id);
      }
    }
    std::optional<core::AdapterEvent> event;
    // A peer that only greets and pings keeps its place, but is no source of data.
    if (quik_store_listed_len(*store) > 0) {
      live = true;
      reported = false;
      armed = false;
      event.emplace(core::events::SourceAlive{now, core::MarketSource::Quik});
    } else if (live && !reported) {
      // The first empty tick only notes the time: empty since 100, still quiet at 102, down at
      // 103. A source that was never alive sends nothing.
      if (!armed) {
        armed = true;
        empty_since = now;
      } else if (sat_sub(now, empty_since) > kSourceDownAfterSecs) {
        reported = true;
        dlog().warn("watchdog: no live connections, source disconnected");
        event.emplace(core::events::SourceDown{});
      }
    }
    if (event && !co_await events.send(std::move(*event))) {
      dlog().info("watchdog: market channel closed, exiting");
      co_return;
    }
  }
}

}  // namespace korvid::adapters::quik
