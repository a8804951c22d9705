// Number texts of order quantities and prices, the reading of typed ones, the refusal texts
// of the order checks and the one-line description of an order request. All pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/core/trading/book_types.h"

namespace korvid::core::trading {

// Why the book refuses an order. Codes are fixed; logs carry the English text.
enum class OrderCheckError : uint8_t {
  Locked = 0,
  NoAccount = 1,
  NoSymbol = 2,
  UnknownInstrument = 3,
  VolumeNotPositive = 4,
  VolumeAboveLimit = 5,
  PositionAboveLimit = 6,
  VolumeNotWholeLots = 7,
  NotionalAboveLimit = 8,
  LimitWithoutPrice = 9,
  PriceNotPositive = 10,
  StopWithoutTrigger = 11,
  PriceOffTick = 12,
  PriceTooFar = 13,
  ReduceOnlyWithoutPosition = 14,
  ReduceOnlyIncreasing = 15,
  ReduceOnlyAbovePosition = 16,
  UnknownOrder = 17,
  OrderNotOpen = 18,
  OrderNotAmendable = 19,
};

// The English reason of an order-check failure code (0..19): the text a refused request
// carries into its journal line and the logs.
std::string_view order_check_reason(unsigned code);
// The Russian text of one of the twenty English texts; any other text comes back unchanged.
std::string translate_order_check(std::string_view english);
std::string order_check_text(OrderCheckError code);

// Quantities: exactly `decimals` digits, then trailing zeros and the point dropped; a value
// below zero keeps its "-" even when its digits round to zero. Non-finite gives "0".
std::string format_number_fixed(double value, uint8_t decimals);
// Prices: at most 8 decimals, trailing fraction zeros dropped. Non-finite gives "0".
std::string format_decimal_trimmed(double value, uint8_t decimals);
// Typed numbers: white space (Unicode too) dropped anywhere, "," read as "."; none when empty,
// unreadable or not finite. Sign and range are the caller's to check.
std::optional<double> parse_decimal_text(std::string_view text);

// "Купить 0.5 BTCUSDT лимит 65000.5 (только уменьшение)".
std::string order_request_text(const OrderRequest& request);

// A GTC limit `ticks` ticks through the best opposite price; none without a usable price or
// with a quantity that is not a positive finite number.
std::optional<OrderRequest> offset_limit_request(OrderSide side, const AccountRef& account, const std::string& symbol,
                                                 double quantity, std::optional<double> best_bid,
                                                 std::optional<double> best_ask, double tick_size, uint32_t ticks);

}  // namespace korvid::core::trading
