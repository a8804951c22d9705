// The body of one adapter generation, by spec kind: the Binance market session or the QUIK
// bridge server.
#pragma once

#include "korvid/adapters/task.h"

namespace korvid::app {

rt::awaitable<void> adapter_task(adapters::AdapterTaskArgs args);

}  // namespace korvid::app
