// Messages of the combined market stream: depth diffs, partial books, trades and klines, turned
// into adapter events with the symbol as the instrument table spells it. Pure apart from the
// two debug lines of stream_text_event. Anything unknown or malformed gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvid/adapters/binance/api.h"
#include "korvid/core/events.h"
#include "korvid/util/clock.h"

namespace korvid::adapters::binance {

struct Level {
  double price = 0;
  double qty = 0;
  friend bool operator==(const Level&, const Level&) = default;
};

struct ParsedDiff {
  std::string symbol;
  std::vector<Level> bids, asks;
  uint64_t event_time_ms = 0;
  uint64_t first_id = 0, final_id = 0, prev_final_id = 0;
};

struct ParsedPartialBook {
  std::string symbol;
  std::vector<Level> bids, asks;
};
struct ParsedTrade {
  std::string symbol;
  double price = 0, qty = 0;
  uint64_t time_sec = 0;
  uint16_t millis = 0;
  bool buyer_maker = false;
};
struct ParsedKline {
  std::string symbol;
  uint64_t interval_sec = 0;
  uint64_t open_time_sec = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  uint32_t trades = 0;
  bool closed = false;
};
using ParsedStreamEvent = std::variant<ParsedPartialBook, ParsedTrade, ParsedKline>;

std::optional<ParsedDiff> parse_depth_diff(std::string_view text);
std::optional<ParsedStreamEvent> parse_stream_event(std::string_view text);

// Text before the first "@", ASCII letters in capitals; none when that is empty.
std::optional<std::string> symbol_from_stream(std::string_view stream);
// A diff-depth stream name: "@depth@" somewhere and no "@depth20" anywhere. Reads only the
// bytes of `name`, wherever they lie.
bool is_diff_stream_name(std::string_view name);

std::vector<core::DepthLevel> levels_to_units(const std::vector<Level>& levels, uint8_t qty_decimals);
std::vector<core::DepthLevel> diff_levels_to_units(const std::vector<Level>& levels, uint8_t qty_decimals);

// One stream text message to the event to send, if any. The JSON is read once.
std::optional<core::AdapterEvent> stream_text_event(const BinanceInstrumentTable& table, BinanceMarket market,
                                                    std::string_view text, const Clock& clock = system_clock());

}  // namespace korvid::adapters::binance
