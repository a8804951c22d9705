// The body of one adapter generation, by spec kind: the Binance market session or the QUIK
// bridge server.
#pragma once

#include "korvid/adapters/binance/session.h"
#include "korvid/adapters/task.h"
#include "korvid/core/market.h"
#include "korvid/runtime/task.h"

namespace korvid::app {

// `market` (when given) tells the Binance session which full books are in sync.
rt::awaitable<void> adapter_task(adapters::AdapterTaskArgs args, core::SharedMarketStore market = nullptr);
// Reads the store's market under its read lock: a missing market, or a poisoned lock, is not
// in sync.
adapters::binance::BookUsable book_usable_in(core::SharedMarketStore market);
// SupervisorHooks::spawn_watchdog: the QUIK heartbeat watchdog on the real clock.
rt::Task<void> spawn_quik_watchdog(rt::executor ex, adapters::quik::QuikStore store,
                                   rt::Sender<core::AdapterEvent> events);

}  // namespace korvid::app
