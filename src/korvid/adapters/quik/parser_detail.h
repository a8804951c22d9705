// Inside the line parser: the split fields of the line being parsed and the per-kind readers
// on them, so the dispatcher splits each line once.
#pragma once

#include <string_view>
#include <vector>

#include "korvid/adapters/quik/parser_quote.h"

namespace korvid::adapters::quik::detail {

using Fields = std::vector<std::string_view>;

// The line without its trailing CR/LF, split at "|" into a per-thread buffer that the next
// call reuses (at least one field).
Fields& split_line(std::string_view line);

Parsed<core::events::Spec> instrument_spec(const Fields& f);
Parsed<core::events::OrderState> order_state(const Fields& f);
Parsed<core::events::TransactionReply> trans_reply(const Fields& f);
Parsed<core::events::Trade> trade_print(const Fields& f);
Parsed<core::events::LevelVolumeUpdate> price_volume(const Fields& f);
Parsed<HistoryTrade> history_trade(const Fields& f);
Parsed<BridgeCandle> candle(const Fields& f);
ParseResult account_row(const Fields& f);

}  // namespace korvid::adapters::quik::detail

namespace korvid::adapters::quik {

// The Z sub-kinds with their own parser (money and depo rows are read inside account_row).
ParseResult parse_futures_row(const detail::Fields& f);
ParseResult parse_holding_row(const detail::Fields& f);
ParseResult parse_order_row(const detail::Fields& f);
ParseResult parse_trade_row(const detail::Fields& f);
ParseResult parse_margin_row(const detail::Fields& f);
ParseResult parse_account_end(const detail::Fields& f);

}  // namespace korvid::adapters::quik
