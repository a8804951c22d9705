// The QUIK bridge's transaction lines (new order, cancel) and the bridge version it reports.
// Fields are joined by "|" and a line ends at a line break, so a field that holds "|", a line
// break or any other control character would change what the bridge reads: such a field
// builds no line and the order is refused with an error naming the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvid/util/result.h"

namespace korvid::texts {

// What the QUIK venue hands over for one new order.
struct QuikOrderLine {
  uint32_t trans_id = 0;
  std::string class_code;
  std::string sec_code;
  bool sell = false;    // false: buy
  bool market = false;  // false: limit
  std::string price;    // as the bridge expects it ("0" for a plain market order)
  uint32_t quantity = 0;
  std::string account;
  std::string extra1;  // sent empty
  std::string extra2;  // sent empty
  std::string tif;     // "GTC" or "TODAY"
  std::string comment;  // "KORVID <trans_id>"
};

// "N|trans|class|sec|B/S|L/M|price|qty|account|extra1|extra2|tif|comment", no line end.
Result<std::string> bridge_new_order_line(const QuikOrderLine& order);
// "C|order number|class|sec".
Result<std::string> bridge_cancel_line(uint64_t order_number, std::string_view class_code, std::string_view sec_code);

// "v20.4" -> (20, 4); "20" -> (20, 0); none for anything that is not such a version.
std::optional<std::pair<uint32_t, uint32_t>> parse_bridge_version(std::string_view text);

}  // namespace korvid::texts
