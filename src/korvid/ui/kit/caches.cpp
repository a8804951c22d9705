#include "korvid/ui/kit/caches.h"

#include <cmath>

#include "korvid/util/numeric.h"

namespace korvid::ui::kit {

using settings::BarMetric;
using settings::SideFilter;

namespace {

std::uint64_t absdiff(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

std::uint64_t by_side(const BarVolumes& v, SideFilter side) {
  return side == SideFilter::BidOnly ? v.bid : side == SideFilter::AskOnly ? v.ask : v.total;
}

template <class Map>
typename Map::mapped_type lookup(const Map& m, std::uint64_t k) {
  auto it = m.find(k);
  return it == m.end() ? typename Map::mapped_type{} : it->second;
}

}  // namespace

std::uint64_t dom_bar_value(const LadderLevelRecord& level, const ColumnBarState& state, BarMetric metric,
                            std::uint64_t price) {
  const bool windowed = state.window && state.window_volumes;
  const BarVolumes v = windowed ? lookup(*state.window_volumes, price) : lookup(level.entries, price);
  switch (metric) {
    case BarMetric::BidQty:
      return level.bid_qty;
    case BarMetric::AskQty:
      return level.ask_qty;
    case BarMetric::BookQty:
      return std::uint64_t{level.bid_qty} + level.ask_qty;
    case BarMetric::TradesBidVol:
      return v.bid;
    case BarMetric::TradesAskVol:
      return v.ask;
    case BarMetric::Delta:
      return absdiff(v.bid, v.ask);
    case BarMetric::VolumeSession:
      break;
  }
  return windowed ? by_side(v, state.side) : v.total;
}

double dom_bar_scale(const DomScaleTables& t, const ColumnBarState& state, BarMetric metric, std::uint64_t price) {
  auto model_wide = [&]() -> std::uint64_t {
    switch (metric) {
      case BarMetric::VolumeSession:
        return t.session_max;
      case BarMetric::BidQty:
        return t.bid_book_max;
      case BarMetric::AskQty:
        return t.ask_book_max;
      case BarMetric::TradesBidVol:
        return t.trades_bid_max;
      case BarMetric::TradesAskVol:
        return t.trades_ask_max;
      case BarMetric::Delta:
        return std::max(t.delta_max.first, t.delta_max.second);
      case BarMetric::BookQty:
        break;
    }
    return t.book_total_max;
  };
  const bool book = metric == BarMetric::BidQty || metric == BarMetric::AskQty || metric == BarMetric::BookQty;
  auto from_entry = [&](const BarVolumes& e, const DeltaPair& d) -> std::uint64_t {
    if (book) return model_wide();
    switch (metric) {
      case BarMetric::Delta:
        return std::max(d.first, d.second);
      case BarMetric::TradesBidVol:
        return e.bid;
      case BarMetric::TradesAskVol:
        return e.ask;
      default:
        return by_side(e, state.side);
    }
  };
  if (state.window)
    return static_cast<double>(from_entry(lookup(t.window_max, *state.window), lookup(t.window_delta, *state.window)));
  if (auto it = t.key_scale.find(price); it != t.key_scale.end())
    return static_cast<double>(from_entry(it->second, lookup(t.key_delta, price)));
  return static_cast<double>(model_wide());
}

PriceWindowSums price_window_sums(const std::deque<TimeBucket>& ring, std::uint64_t from, std::uint64_t to) {
  PriceWindowSums out;
  for (const auto& b : ring) {
    if (b.start >= to) break;
    if (b.start < from) continue;
    for (const auto& c : b.cells) {
      PriceSums& s = out[c.price];
      s.total = sat_add(s.total, sat_add(c.vol1, c.vol2));
      s.vol1 = sat_add(s.vol1, c.vol1);
      s.vol2 = sat_add(s.vol2, c.vol2);
      s.count1 = sat_add(s.count1, c.count1);
      s.count2 = sat_add(s.count2, c.count2);
    }
  }
  return out;
}

ChartLegendValues chart_legend_values(std::string_view symbol, std::string_view interval, const LegendBar& bar,
                                      bool has_previous, double previous_close) {
  ChartLegendValues v;
  v.symbol = std::string(symbol);
  v.interval = std::string(interval);
  v.bar = bar;
  if (has_previous && std::isfinite(previous_close) && previous_close > 0) {
    const double c = (bar.close - previous_close) / previous_close * 100;
    if (std::isfinite(c)) {
      v.has_change = true;
      v.change_pct = c;
    }
  }
  return v;
}

HistorySeriesKey series_key_new(std::string_view source, std::string_view symbol, std::uint64_t interval_sec) {
  return {std::string(source), std::string(symbol), std::max<std::uint64_t>(interval_sec, 1)};
}

std::string series_key_text(const HistorySeriesKey& k) {
  return k.source + "|" + k.symbol + "|" + std::to_string(k.interval);
}

std::optional<std::uint8_t> chart_history_status(const ChartHistoryTable& status, std::string_view key) {
  auto it = status.find(key);
  if (it == status.end() || !it->second) return std::nullopt;
  return it->second->byte;
}

void chart_history_mark(ChartHistoryTable& flags, std::string_view key) {
  auto it = flags.find(key);
  if (it != flags.end() && it->second) it->second->byte = 1;
}

}  // namespace korvid::ui::kit
