// The runtime thread (the single-threaded async runtime with the core event loop, the 5 s
// tick task and the adapter supervisor), the ticker thread (a Tick to the UI every 500 ms)
// and wake_throttle, which wakes the UI after market changes at most once per 17 ms.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "korvid/adapters/supervisor.h"
#include "korvid/core/feedback.h"
#include "korvid/core/trade_accounts.h"
#include "korvid/core/instruments.h"
#include "korvid/core/market.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/time.h"
#include "korvid/ui/app/routing/event_loop.h"
#include "korvid/util/clock.h"

namespace korvid::app {

inline constexpr auto kWakeInterval = std::chrono::milliseconds(17);
// The heartbeat: often enough to see a busy stream stall within a second of its 3 s.
inline constexpr auto kTickPeriod = std::chrono::seconds(1);
inline constexpr auto kTickerPeriod = std::chrono::milliseconds(500);
inline constexpr uint64_t kHeartbeatTimeoutSecs = 15;
inline constexpr size_t kAdapterEventCapacity = 10000;
// Events the core loop applies under one take of the market store's write lock at most.
inline constexpr size_t kCoreBatchEvents = 128;

// Everything the core event loop reads and writes.
struct CoreLoopHandles {
  ui::app::WakeProxy proxy;
  rt::Receiver<core::AdapterEvent> events;
  core::SharedMarketStore market;
  core::SharedInstrumentRows rows;
  core::SharedBridgeInfo bridge_info;
  core::SharedAccountStore accounts;
  core::SharedInstrumentExpiries expiries;
  core::OrderFeedbackPtr feedback;
  core::SharedTradeAccounts trade_accounts = {};  // accounts the bridges announced
};

// What main hands to the runtime thread.
struct RuntimeInputs {
  CoreLoopHandles core;  // the proxy, the event receiver and the shared stores
  adapters::AutostartList autostart;
  rt::Receiver<adapters::ControlCommand> control;
  adapters::ConnectionStatusTablePtr status;
  rt::Sender<core::AdapterEvent> event_sender;
  rt::Receiver<adapters::AdapterCommandMessage> commands;
  adapters::SupervisorHooks hooks;
  adapters::quik::QuikStore quik_store = {};  // shared with the trading state's bridge probe
};

// Wakes the UI when at least 17 ms passed since `last_wake`; rebuilds the level maxima of
// markets whose per-price volumes were replaced in bulk first. False when the wake was
// dropped for being too early.
bool wake_throttle(core::SharedMarketStore& market, const ui::app::WakeProxy& proxy, Instant& last_wake, const Clock& clock);

// wake_throttle with its trailing wake: a wake dropped for being too early arms one timer for
// the end of the 17 ms, so the last change of a burst reaches the screen even when nothing
// follows it. Lives on the runtime's executor; the timer never outlives the throttle.
class WakeThrottle {
 public:
  WakeThrottle(core::SharedMarketStore market, ui::app::WakeProxy proxy, rt::AsyncClock& clock, rt::executor ex);
  ~WakeThrottle();
  WakeThrottle(const WakeThrottle&) = delete;
  WakeThrottle& operator=(const WakeThrottle&) = delete;

  void wake();
  bool trailing_armed() const { return trailing_.has_value(); }

 private:
  void fire_trailing();

  core::SharedMarketStore market_;
  ui::app::WakeProxy proxy_;
  rt::AsyncClock& clock_;
  rt::executor ex_;
  Instant last_wake_;
  bool dropped_ = false;             // a wake was dropped since the last one sent
  std::optional<uint64_t> trailing_;  // the armed timer's token
};

// Marks live markets silent for more than 15 s as disconnected. One pass (one tick).
void heartbeat_check(core::SharedMarketStore& market, uint64_t now);
// Every 5 s, missed ticks delivered at once, until cancelled.
rt::awaitable<void> tick_task(core::SharedMarketStore market, rt::AsyncClock& clock);

// Applies adapter events until every sender is gone: what the channel holds, up to
// kCoreBatchEvents at a time, then one wake.
rt::awaitable<void> core_event_loop(CoreLoopHandles h, rt::AsyncClock& clock);

rt::awaitable<void> async_main(RuntimeInputs in);
// Builds the runtime and runs async_main on it until it completes.
void runtime_thread_main(RuntimeInputs in);
// Sends Tick every 500 ms until the event loop is gone or `stop` is set (seen within 50 ms).
void ticker_thread_main(ui::app::WakeProxy proxy, const std::atomic<bool>& stop);

}  // namespace korvid::app
