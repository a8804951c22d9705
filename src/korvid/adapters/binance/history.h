// Names and readers of Binance history data: candle and aggregated-trade page URLs and their
// readers, the public archive paths, the CSV integer field and the throttle text. Pure code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/adapters/binance/endpoints.h"
#include "korvid/adapters/binance/limit.h"
#include "korvid/adapters/commands.h"
#include "korvid/core/types.h"
#include "korvid/util/result.h"

namespace korvid::adapters::binance {

struct BinanceInstrument;

struct AggTrade {
  uint64_t id = 0;
  uint64_t time_ms = 0;
  double price = 0;
  double qty = 0;
  uint8_t buyer_maker = 0;
  friend bool operator==(const AggTrade&, const AggTrade&) = default;
};

enum class ArchiveKind : uint8_t { Trades = 0, AggTrades = 1 };

// "1m" ... "1d"; any other number of seconds is "1m".
const char* interval_name(uint64_t seconds);

// A symbol as it goes into a URL: bytes outside [A-Za-z0-9] are percent-encoded, so a bad
// symbol can never change the shape of the request (exchange symbols pass unchanged).
std::string url_symbol(std::string_view symbol);
// [A-Z0-9]{1,32}: the form of every exchange symbol.
bool symbol_well_formed(std::string_view symbol);
// Every symbol that goes into a request (REST path or query, stream name) passes here first:
// an error naming it (percent-encoded) unless it is well formed, and then nothing is sent.
Status check_request_symbol(std::string_view symbol);

// `rest_base` is a market's REST base with its path prefix (Endpoints::rest_base).
std::string binance_klines_url(std::string_view rest_base, std::string_view symbol, uint64_t interval_sec,
                               uint64_t limit);
std::string binance_klines_url_until(std::string_view rest_base, std::string_view symbol, uint64_t interval_sec,
                                     uint64_t end_sec, uint64_t limit);
std::string binance_agg_trades_url(std::string_view rest_base, std::string_view symbol, uint64_t end_ms);

Result<std::vector<AggTrade>> parse_agg_trades_page(std::string_view body);
Result<std::vector<core::Bar>> parse_klines_page(std::string_view body, const BinanceInstrument& instrument);

// One page through the agent (blocking), the symbol checked before anything is sent.
Result<std::vector<AggTrade>> fetch_agg_trades_page(const HttpAgent& agent, std::string_view rest_base,
                                                    std::string_view symbol, uint64_t end_ms);
Result<std::vector<core::Bar>> fetch_klines_page(const HttpAgent& agent, std::string_view rest_base,
                                                 const BinanceInstrument& instrument, uint64_t interval_sec,
                                                 uint64_t limit);

// Mirror first, main host second, same path.
std::vector<std::string> binance_archive_urls(const Endpoints& endpoints, BinanceMarket market, ArchiveKind kind,
                                              std::string_view symbol, std::string_view date);

std::optional<uint64_t> csv_field_u64(std::string_view field);

// Status and seconds of a "binance-throttle:{status}:{seconds}:..." text.
std::optional<std::pair<uint16_t, uint64_t>> binance_throttle_parse(std::string_view text);

}  // namespace korvid::adapters::binance
