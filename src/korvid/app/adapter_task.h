// The body of one adapter generation, by spec kind: the Binance market session or the QUIK
// bridge server.
#pragma once

#include "korvid/adapters/task.h"
#include "korvid/runtime/task.h"

namespace korvid::app {

rt::awaitable<void> adapter_task(adapters::AdapterTaskArgs args);
// SupervisorHooks::spawn_watchdog: the QUIK heartbeat watchdog on the real clock.
rt::Task<void> spawn_quik_watchdog(rt::executor ex, adapters::quik::QuikStore store,
                                   rt::Sender<core::AdapterEvent> events);

}  // namespace korvid::app
