#include "korvid/ui/kit/caches.h"

#include <cmath>

#include "korvid/util/numeric.h"

namespace korvid::ui::kit {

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
