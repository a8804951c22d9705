// Everything sent to a bridge: the writer of one connection (its outbox every 50 ms), the
// command handler of one QUIK adapter (adapter commands into lines) and the class lookup
// the QUIK venue needs for its transaction lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "korvid/adapters/commands.h"
#include "korvid/adapters/quik/socket.h"
#include "korvid/adapters/quik/store.h"
#include "korvid/core/events.h"
#include "korvid/core/market.h"
#include "korvid/runtime/channel.h"
#include "korvid/runtime/time.h"
#include "korvid/runtime/watch.h"

namespace korvid::adapters::quik {

inline constexpr auto kWriterPeriod = std::chrono::milliseconds(50);
inline constexpr auto kWriteTimeout = std::chrono::seconds(10);
inline constexpr const char* kNoBridgeOrderText = "QUIK: нет связи с мостом — заявка не отправлена";

struct WriterArgs {
  BridgeSocket socket;
  QuikStore store;
  rt::WatchReceiver<bool> stop;
  uint64_t connection_id = 0;
  rt::AsyncClock* clock = nullptr;
  std::shared_ptr<bool> log_held;  // as the reader's (ReaderArgs::log_held)
};

// Ends on stop, when the connection has left the store, after a write error, or when one
// batch is not written within 10 s (the connection is then removed).
rt::awaitable<void> bridge_writer(WriterArgs args);

// Turns the adapter's commands into lines until the channel is closed and empty. An order
// line for which no bridge can take it is answered with a rejecting transaction reply.
rt::awaitable<void> bridge_command_handler(rt::Receiver<QuikCommand> commands, QuikStore store, uint64_t adapter_id,
                                           rt::Sender<core::AdapterEvent> events);

// The class code (as stored) and price decimals of a symbol's market, for transaction
// lines; none without a market or with a blank class code, or when the lock is poisoned.
std::optional<std::pair<std::string, uint8_t>> quik_instrument_class(const core::SharedMarketStore& market,
                                                                     std::string_view symbol);

}  // namespace korvid::adapters::quik
