/*
 * Picks the coroutine for one adapter generation by the variant in its spec: a QuikSpec goes to
 * the QUIK task, anything else to the Binance one. The Binance session also gets a callback
 * through which it can ask whether a symbol's full book is usable.
 */
#include "korvid/app/adapter_task.h"

#include "korvid/adapters/binance/session.h"
#include "korvid/adapters/quik/server.h"
#include "korvid/adapters/quik/server_watchdog.h"
#include "korvid/runtime/task.h"

namespace korvid::app {
rt::awaitable<void> adapter_task(adapters::AdapterTaskArgs args, core::SharedMarketStore market) {
  if (std::holds_alternative<adapters::QuikSpec>(args.spec)) {
    co_await adapters::quik::quik_adapter_task(std::move(args));
  } else {
    // Named first: g++ 12 destroys a temporary passed to a co_awaited call twice.
    adapters::binance::BookUsable usable = market ? book_usable_in(market) : nullptr;
    co_await adapters::binance::binance_adapter_task(std::move(args), nullptr, std::move(usable));
  }
}

// `market` must not be null, since each call of the callback dereferences it; adapter_task checks
// that first.
adapters::binance::BookUsable book_usable_in(core::SharedMarketStore market) {
  return [market = std::move(market)](core::MarketSource source, const std::string& symbol) {
    auto store = market->read();
    if (store.poisoned()) return false;
    const core::MarketState* m = core::market_store_find(*store, source, symbol);
    return m != nullptr && core::market_full_book_usable(*m);
  };
}

rt::Task<void> spawn_quik_watchdog(rt::executor ex, adapters::quik::QuikStore store,
                                   rt::Sender<core::AdapterEvent> events) {
  return rt::spawn(ex, adapters::quik::quik_server_watchdog(std::move(store), std::move(events)));
}

}  // namespace korvid::app
