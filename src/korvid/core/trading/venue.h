// A trading destination as the book sees it. All operations run on the UI thread and return
// the events they produce at once; a venue never holds a reference into the book.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/core/trading/book_types.h"

namespace korvid::core::trading {

// The instrument data the book hands to a venue with an order.
struct OrderInstrument {
  std::optional<double> last_price;
  std::vector<std::pair<double, double>> bids;  // (price, qty), best (highest) first
  std::vector<std::pair<double, double>> asks;  // best (lowest) first
  double tick_size = 0;
  uint64_t lot_size = 1;  // 0 counts as 1
  bool fractional_lots = false;
  uint8_t qty_decimals = 0;
  uint8_t price_decimals = 0;
  // Money per price unit of one quantity unit (0: unknown, counts as 1) and whether the
  // instrument is a Binance USD-M contract: what the demo venue's margin rests on.
  double point_value = 0;
  bool usd_m_futures = false;
  // Whose market this is: the demo venue's poll matches only resting copies of this symbol
  // and connection.
  std::string symbol;
  uint64_t connection_id = 0;
};

class Venue {
 public:
  virtual ~Venue() = default;
  virtual std::string name() const = 0;
  virtual std::vector<VenueEvent> place(const Order& order, const OrderInstrument& instrument, uint64_t now) = 0;
  virtual std::vector<VenueEvent> cancel(const Order& order, uint64_t now) = 0;
  virtual std::vector<VenueEvent> cancel_all(const std::string& account, uint64_t connection_id, uint64_t now) = 0;
  virtual std::vector<VenueEvent> poll(const OrderInstrument& instrument, uint64_t now) = 0;
  // True when the venue itself holds stop orders.
  virtual bool supports_stop_orders() const = 0;
  // True once after a poll that brought the answers of a resync with the venue's own tables
  // (after its stream came back): legs found final since then are placed again.
  virtual bool take_resynced() { return false; }
  // Why what the venue last told of its positions or open orders may be stale (a read of them
  // failed); none once they were read again.
  virtual std::optional<std::string> stale_reason() const { return std::nullopt; }
  // What the venue could not read of the exchange's answers, each said once (taken here).
  virtual std::vector<std::string> take_said() { return {}; }
};

}  // namespace korvid::core::trading
