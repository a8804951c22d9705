// Indicator calculations over a chart's candles (oldest first, the forming candle last), the
// value range of an indicator's pane and the hash of an indicator list that the chart model's
// change check compares. Pure functions: no locks, no I/O, no failures. Every filled series
// holds one value per candle, NaN where there is none; the buffers keep their capacity.
//
// A non-finite input blanks only the windows that hold it: the simple average re-sums once it
// has left the window, the recursive averages (EMA, RSI, ATR, the MACD signal) seed again
// after it, and VWAP stays blank until the next day.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvid/core/types.h"
#include "korvid/settings/chart.h"

namespace korvid::ui::panels::chart {

using settings::IndicatorConfig;
using settings::IndicatorKind;
using settings::IndicatorParams;

struct IndicatorSeries {
  std::vector<double> main;
  std::vector<double> first;   // upper band or channel, MACD signal, stochastic %D
  std::vector<double> second;  // lower band or channel, MACD histogram
  std::vector<double> closes;  // scratch copy of the closes
  std::vector<double> aux1;    // MACD short EMA, stochastic raw %K
  std::vector<double> aux2;    // MACD long EMA
  void clear();
};

// A window length as every routine takes it: 2..400.
uint32_t indicator_window(uint32_t n);

enum class AverageKind : uint8_t { Simple, Exponential };

void moving_average_series(std::span<const double> values, uint32_t window, AverageKind kind,
                           std::vector<double>& out);
void wma_series(std::span<const double> values, uint32_t window, std::vector<double>& out);
void vwap_series(std::span<const core::Bar> candles, std::vector<double>& out);
void bollinger_series(std::span<const double> values, uint32_t window, double k, std::vector<double>& middle,
                      std::vector<double>& upper, std::vector<double>& lower);
void donchian_series(std::span<const core::Bar> candles, uint32_t window, std::vector<double>& upper,
                     std::vector<double>& lower, std::vector<double>& middle);
void rsi_series(std::span<const core::Bar> candles, uint32_t window, std::vector<double>& out);
void macd_series(std::span<const double> values, uint32_t fast, uint32_t slow, uint32_t signal,
                 std::vector<double>& line, std::vector<double>& signal_out, std::vector<double>& histogram,
                 std::vector<double>& short_ema, std::vector<double>& long_ema);
void atr_series(std::span<const core::Bar> candles, uint32_t window, std::vector<double>& out);
void stochastic_series(std::span<const core::Bar> candles, uint32_t window, uint32_t fast, uint32_t slow,
                       std::vector<double>& k, std::vector<double>& d, std::vector<double>& raw_k);
void sma_after_leading_gaps(std::span<const double> values, uint32_t window, std::vector<double>& out);

// Clears all six members and fills those of the kind.
void compute_indicator(IndicatorKind kind, const IndicatorParams& params, std::span<const core::Bar> candles,
                       IndicatorSeries& series);

// The pane range of the visible slices; none when nothing in them is finite (volume: always 0..1).
std::optional<std::pair<double, double>> indicator_value_range(IndicatorKind kind, std::span<const double> main,
                                                               std::span<const double> first,
                                                               std::span<const double> second);

// FNV-1a over what the calculations and the panes depend on (colours and width left out).
// 64-bit FNV-1a continued over the eight bytes of `v`, least significant first.
uint64_t fnv1a64_u64(uint64_t h, uint64_t v);
uint64_t indicator_configs_hash(std::span<const IndicatorConfig> configs);

}  // namespace korvid::ui::panels::chart
