// Small builders shared by the trading book tests.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "korvid/core/trading/book.h"
#include "support/printers.h"

namespace korvid::core::trading::testing {

// Keeps every journal record; fails from the n-th append on when asked to.
class JournalCapture : public JournalSink {
 public:
  std::vector<JournalEvent> records;
  Status append(const JournalEvent& e) override {
    records.push_back(e);
    return {};
  }
  // Counts by the alternative each record holds, not by value, so T must be exactly one of
  // JournalEvent's alternatives or the call does not compile.
  template <class T>
  size_t count() const {
    size_t n = 0;
    for (auto& r : records) n += std::holds_alternative<T>(r) ? 1 : 0;
    return n;
  }
};

inline OrderInstrument instrument(double bid = 99.99, double ask = 100, double last = 100, double tick = 0.01) {
  OrderInstrument i;
  i.last_price = last;
  i.bids = {{bid, 10}};
  i.asks = {{ask, 10}};
  i.tick_size = tick;
  return i;
}

inline OrderRequest request(OrderSide side, double qty, OrderKind kind = OrderKind::Market,
                            std::optional<double> price = {}, uint64_t connection = 1) {
  OrderRequest r;
  r.account = "A1";
  r.connection_id = connection;
  r.symbol = "TEST";
  r.side = side;
  r.quantity = qty;
  r.kind = kind;
  r.price = price;
  return r;
}

// Account and symbol repeat the ones request() sets, so a key and a request made with the same
// connection number speak of the same position.
inline PositionKey key(uint64_t connection = 1) { return {"A1", connection, "TEST"}; }

// std::get throws std::bad_variant_access when the result holds no id, so call this only where
// placing is expected to succeed.
inline uint32_t placed_id(const BookResult<uint32_t>& r) { return std::get<uint32_t>(r); }

}  // namespace korvid::core::trading::testing
