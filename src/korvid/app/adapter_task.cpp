#include "korvid/app/adapter_task.h"

#include "korvid/adapters/binance/session.h"
#include "korvid/adapters/quik/server.h"
#include "korvid/adapters/quik/server_watchdog.h"
#include "korvid/runtime/task.h"

namespace korvid::app {
rt::awaitable<void> adapter_task(adapters::AdapterTaskArgs args) {
  if (std::holds_alternative<adapters::QuikSpec>(args.spec)) {
    co_await adapters::quik::quik_adapter_task(std::move(args));
  } else {
    co_await adapters::binance::binance_adapter_task(std::move(args));
  }
}

rt::Task<void> spawn_quik_watchdog(rt::executor ex, adapters::quik::QuikStore store,
                                   rt::Sender<core::AdapterEvent> events) {
  return rt::spawn(ex, adapters::quik::quik_server_watchdog(std::move(store), std::move(events)));
}

}  // namespace korvid::app
