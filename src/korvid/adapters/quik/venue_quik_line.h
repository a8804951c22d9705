// The QUIK venue's line sink: a transaction line becomes an OrderLine adapter command for the
// one connection's adapter, offered without waiting.
#pragma once

#include <cstdint>
#include <string>

#include "korvid/adapters/commands.h"
#include "korvid/adapters/quik/venue_quik.h"
#include "korvid/runtime/try_sender.h"

namespace korvid::adapters::quik {

struct OrderLineSender {
  rt::TrySender<adapters::AdapterCommandMessage> commands;
  uint64_t row = 0;  // the QUIK connection's id
};

// True when the command was queued. A full or closed channel drops it with the warning
// "trading: order line of row {} not delivered"; nothing is retried.
bool order_line_send(OrderLineSender& sender, std::string line);

// The sink a QuikVenue of that connection is built with.
OrderLineSink order_line_sink(OrderLineSender sender);

}  // namespace korvid::adapters::quik
