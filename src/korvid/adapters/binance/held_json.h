// An order of the exchange as held, read from its answers (REST's long field names) or its user
// stream (the short ones). Internal to the adapter.
#pragma once

#include <optional>

#include "korvid/adapters/binance/json_util.h"
#include "korvid/core/trading/book_types.h"

namespace korvid::adapters::binance {

struct HeldNames {
  const char* id;
  const char* symbol;
  const char* side;
  const char* type;
  const char* status;
  const char* quantity;
  const char* filled;
  const char* price;
  const char* stop;
  const char* reduce_only;
  const char* client;
  const char* average;
};
inline constexpr HeldNames kRestHeldNames{"orderId", "symbol",     "side",      "type",          "status",  "origQty",
                                          "executedQty", "price", "stopPrice", "reduceOnly", "clientOrderId", "avgPrice"};
inline constexpr HeldNames kStreamHeldNames{"i", "s", "S", "o", "X", "q", "z", "p", "sp", "R", "c", "ap"};

// The order without its time (each source gives it its own way); none when it lacks its id,
// symbol, side, type or status, or when its id, quantity or (a limit's) price cannot be read:
// then `unread`, when given, names that field ("номер", "количество", "цена").
std::optional<core::trading::venue_events::Held> held_from_fields(detail::element e, const HeldNames& names,
                                                                  const core::trading::AccountRef& account,
                                                                  const char** unread = nullptr);

}  // namespace korvid::adapters::binance
