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

// A diff-depth stream name: "@depth@" somewhere and no "@depth20" anywhere. Reads only the
// bytes of `name`, wherever they lie.
bool is_diff_stream_name(std::string_view name);

std::vector<core::DepthLevel> levels_to_units(const std::vector<Level>& levels, uint8_t qty_decimals);

// One stream text message to the event to send, if any. The JSON is read once.
std::optional<core::AdapterEvent> stream_text_event(const BinanceInstrumentTable& table, BinanceMarket market,
                                                    std::string_view text, const Clock& clock = system_clock());

}  // namespace korvid::adapters::binance
