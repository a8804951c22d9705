// The command queue of one running adapter, by kind, and the offer of an adapter command to
// it. The supervisor's side only: it parses the runtime's channel, which commands.h keeps
// away from the UI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "korvid/adapters/commands.h"
#include "korvid/runtime/channel.h"

namespace korvid::adapters {

inline constexpr size_t kAdapterQueueCapacity = 1000;

// QUIK 0, Binance 1.
using AdapterCommandSender = std::variant<rt::Sender<QuikCommand>, rt::Sender<BinanceSessionCommand>>;

// Translates for the adapter's kind and offers without waiting; false when the kind does not
// take the command, or the queue is full or closed.
bool adapter_send_command(AdapterCommandSender& sender, const AdapterCommand& command);

}  // namespace korvid::adapters
