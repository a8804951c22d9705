// Inside the line parser: the buffer of the split fields of the line being parsed and the Z
// sub-kind parsers.
#pragma once

#include <string_view>
#include <vector>

#include "korvid/adapters/quik/parser_quote.h"

namespace korvid::adapters::quik::detail {

using Fields = std::vector<std::string_view>;

// The line without its trailing CR/LF, split at "|" into a per-thread buffer that the next
// call reuses (at least one field).
Fields& split_line(std::string_view line);

}  // namespace korvid::adapters::quik::detail

namespace korvid::adapters::quik {

// The Z sub-kinds with their own parser (money and depo rows are read inside account_row).
ParseResult parse_futures_row(LineFields f);
ParseResult parse_holding_row(LineFields f);
ParseResult parse_order_row(LineFields f);
ParseResult parse_trade_row(LineFields f);
ParseResult parse_margin_row(LineFields f);
ParseResult parse_account_end(LineFields f);

}  // namespace korvid::adapters::quik
