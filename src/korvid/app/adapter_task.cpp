#include "korvid/app/adapter_task.h"

#include "korvid/adapters/binance/session.h"

namespace korvid::app {
namespace {

// An adapter kind that cannot run yet ends at once with a failure the status bar shows.
rt::awaitable<void> unavailable(adapters::AdapterTaskArgs a, std::string why) {
  const std::string label = adapters::adapter_label(a.spec);
  adapters::connection_status_set(*a.status, a.id, a.generation, adapters::StatusFailed{label, why});
  adapters::AdapterExit exit{a.spec, a.id, a.generation, adapters::Failed{Error(ErrorKind::Other, why)}};
  (void)co_await a.exits.send(std::move(exit));
}

}  // namespace

rt::awaitable<void> adapter_task(adapters::AdapterTaskArgs args) {
  if (std::holds_alternative<adapters::QuikSpec>(args.spec)) {
    co_await unavailable(std::move(args), "мост QUIK в этой сборке не поддерживается");
  } else {
    co_await adapters::binance::binance_adapter_task(std::move(args));
  }
}

}  // namespace korvid::app
