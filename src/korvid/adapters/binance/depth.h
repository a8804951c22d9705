// Readers of the REST depth snapshot and of the 24-hour tickers, and their request URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/adapters/binance/api.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/core/events.h"
#include "korvid/util/result.h"

namespace korvid::adapters::binance {

struct DepthSnapshotData {
  std::vector<core::DepthLevel> bids, asks;  // exchange order, best first
  uint64_t last_update_id = 0;
};

// `rest_base` is a market's REST base with its path prefix (Endpoints::rest_base).
std::string binance_depth_url(std::string_view rest_base, std::string_view symbol, uint32_t limit);
Result<DepthSnapshotData> parse_depth_snapshot(std::string_view body, uint8_t qty_decimals, uint32_t limit);
// GET and parse (blocking); a symbol that is not well formed is refused unsent.
Result<DepthSnapshotData> fetch_depth_snapshot(const HttpAgent& agent, std::string_view rest_base,
                                               std::string_view symbol, uint8_t qty_decimals, uint32_t limit);

struct TickerRow {
  std::string symbol;
  double last_price = 0;
  double change_pct = 0;
  double quote_volume = 0;
};

std::string binance_ticker_url(std::string_view rest_base);
Result<std::vector<TickerRow>> parse_ticker_24h(std::string_view body);
// One row event per ticker whose symbol the table holds, in answer order.
std::vector<core::events::InstrumentRowUpdate> instrument_row_events(const BinanceInstrumentTable& table,
                                                                     const std::vector<TickerRow>& rows);

}  // namespace korvid::adapters::binance
