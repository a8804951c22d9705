// What a panel hands the trading state: the account and connection it trades on, its order
// actions and the copy of a top of book. Apart from trading_state.h so that the panels' views and
// the order path's state name them without the venues and the book.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "korvid/core/trading/book_types.h"
#include "korvid/core/trading/venue.h"

namespace korvid::trading {

namespace tr = core::trading;

// Which account and connection a panel trades on.
struct OrderContext {
  std::string account;
  uint64_t connection_id = 0;
  std::string label;  // "{connection} · {account}"
  bool demo = false;
  bool can_trade = false;  // false for Binance spot or Binance without both keys
  friend bool operator==(const OrderContext&, const OrderContext&) = default;
};

// A copy of a symbol's top of book, as the book and the venues take it.
using DepthSnapshot = tr::OrderInstrument;

namespace order_actions {
struct Place {
  tr::OrderRequest request;
};
struct Modify {
  double price = 0, quantity = 0;
  uint32_t local_id = 0;
};
struct Cancel {
  uint32_t local_id = 0;
};
struct CancelSide {
  std::string account;
  uint64_t connection_id = 0;
  std::string symbol;
  tr::OrderSide side = tr::OrderSide::Buy;
};
struct CancelAll {
  std::string account;
  uint64_t connection_id = 0;
  std::string symbol;
};
}  // namespace order_actions
using OrderAction = std::variant<order_actions::Place, order_actions::Modify, order_actions::Cancel,
                                 order_actions::CancelSide, order_actions::CancelAll>;

}  // namespace korvid::trading
