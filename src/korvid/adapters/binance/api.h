// Exchange information: the instrument directory of one Binance market, the filters that keep
// the instruments the terminal can show, and the table every symbol lookup goes through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/core/events.h"
#include "korvid/util/result.h"

namespace korvid::adapters::binance {

struct BinanceInstrument {
  std::string symbol;
  double tick_size = 0;     // > 0
  double min_notional = 5;  // 5.0 when the directory gives none
  uint8_t price_decimals = 0;
  uint8_t qty_decimals = 0;
  friend bool operator==(const BinanceInstrument&, const BinanceInstrument&) = default;
};

// A symbol of at most 16 bytes as two little-endian words, zero past its end.
struct ShortSymbol {
  uint64_t lo = 0, hi = 0;
  uint32_t size = 0;
  uint32_t position = UINT32_MAX;  // into records; UINT32_MAX for an empty slot
};

struct BinanceInstrumentTable {
  std::vector<BinanceInstrument> records;  // ascending by symbol bytes, stable
  // Symbols of up to 16 bytes by open addressing (a power of two, at most half full); the
  // later record wins. Longer ones are found by a search of the records.
  std::vector<ShortSymbol> short_index;
  BinanceMarket market = BinanceMarket::Futures;
};

BinanceInstrumentTable build_instrument_table(BinanceMarket market, std::vector<BinanceInstrument> records);
// Looks the symbol up after turning ASCII a-z into capitals.
const BinanceInstrument* instrument_table_find(const BinanceInstrumentTable& table, std::string_view symbol);
// A record spelled exactly so.
bool instrument_table_has(const BinanceInstrumentTable& table, std::string_view symbol);
std::vector<std::string> instrument_table_symbols(const BinanceInstrumentTable& table);

Result<BinanceInstrumentTable> parse_exchange_info(BinanceMarket market, std::string_view body);
// Blocking: GET {rest_base}/exchangeInfo through the gate, then parse.
Result<BinanceInstrumentTable> fetch_exchange_info(BinanceMarket market, std::string_view rest_base);

// Decimal places of a decimal text, trailing zeros dropped, at most 255.
uint8_t decimal_places(std::string_view text);

// "BINANCE_FUT" / "BINANCE_SPOT".
const char* binance_venue_code(BinanceMarket market);
core::MarketSource binance_source(BinanceMarket market);

core::events::Instruments instruments_event(const BinanceInstrumentTable& table);
core::events::Spec spec_event(const BinanceInstrument& record, BinanceMarket market);

}  // namespace korvid::adapters::binance
