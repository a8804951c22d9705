// The heatmap model: resting book quantity per time bucket and price row, rebuilt from an
// instrument's level history whenever its inputs change, and the panel's view state. While the
// window end holds, a rebuild keeps every column but the newest (they cannot change) and builds
// only that one; the result is the same as a full rebuild.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/core/market.h"
#include "korvid/settings/heatmap.h"
#include "korvid/ui/model/heatmap_resolution.h"

namespace korvid::ui::panels::heatmap {

struct HeatmapColumn {
  uint64_t start = 0;
  uint32_t first_cell = 0;
  uint32_t cell_count = 0;
  friend bool operator==(const HeatmapColumn&, const HeatmapColumn&) = default;
};

struct HeatmapCell {
  uint64_t row_key = 0;  // row key x step = the row's bottom price in 1e-5 units
  uint64_t bid = 0;
  uint64_t ask = 0;
  uint16_t column = 0;
  uint16_t run = 0;  // consecutive columns holding exactly these quantities, this one included
  friend bool operator==(const HeatmapCell&, const HeatmapCell&) = default;
};

struct HeatmapPricePoint {
  double price = 0;
  uint16_t column = 0;
  friend bool operator==(const HeatmapPricePoint&, const HeatmapPricePoint&) = default;
};

struct HeatmapBuildKey {
  bool frozen = false;
  uint64_t frozen_end = 0;
  bool reference_present = false;
  uint64_t reference = 0;
  uint64_t history_version = 0;
  uint64_t resolution = 0;
  uint64_t tick_bits = 0;
  uint32_t columns = 0;
  uint32_t scroll = 0;
  uint32_t group = 0;
  uint32_t rows = 0;
  float percentile = 0;
  bool with_records = false;
  uint8_t price_decimals = 0;
  friend bool operator==(const HeatmapBuildKey&, const HeatmapBuildKey&) = default;
};

using ReplayLevels = std::map<uint64_t, std::pair<uint64_t, uint64_t>>;  // price -> (bid, ask)
using RangeLevels = std::vector<std::pair<uint64_t, std::pair<uint64_t, uint64_t>>>;

// The totals of every cell but the newest column's: how many, and the sorted ones at ranks
// [first, first + sorted.size()) around their percentile rank.
struct OlderTotals {
  uint64_t count = 0;
  uint64_t first = 0;
  std::vector<uint64_t> sorted;
  bool valid = false;
};

struct HeatmapModel {
  std::optional<double> mid;
  HeatmapBuildKey key;
  std::vector<HeatmapColumn> columns;
  std::vector<HeatmapCell> cells;
  std::vector<HeatmapPricePoint> price_points;
  uint64_t resolution = 1;
  uint64_t window_start = 0;
  uint64_t window_end = 0;
  uint64_t history_span = 0;
  uint64_t step = 1;
  uint64_t base_row = 0;
  double bottom_price = 0;
  double top_price = 0;
  uint64_t scale_max = 0;
  uint64_t rebuild_counter = 0;
  uint32_t column_count = 0;
  uint32_t scroll_applied = 0;
  uint32_t group = 1;
  uint32_t rows = 16;
  float percentile = 95;
  bool live_edge = false;
  uint8_t price_decimals = 2;

  // Working areas kept between rebuilds.
  ReplayLevels replay;
  std::vector<uint64_t> row_buffer_bid, row_buffer_ask;
  std::vector<uint64_t> last_bid, last_ask;
  std::vector<uint16_t> last_run;
  std::vector<uint32_t> last_column;
  std::vector<uint64_t> totals;  // the newest column's, sorted
  OlderTotals older_totals;
  // The state just before the newest column, for the next rebuild of that column alone.
  RangeLevels newest_base;
  std::vector<uint64_t> newest_last_bid, newest_last_ask;
  std::vector<uint16_t> newest_last_run;
  std::vector<uint32_t> newest_last_column;
  bool newest_valid = false;
  uint64_t oldest_record_time = 0;
  std::optional<uint64_t> first_window_record_time;
  uint64_t incremental_rebuilds = 0;  // how many rebuilt only the newest column (tests, bench)
  uint64_t shifted_rebuilds = 0;      // how many kept the columns the window moved past (tests)
  uint32_t rebuilt_from = 0;  // first column the last rebuild built anew (0: all)
  // Columns the last rebuild moved the kept ones (before rebuilt_from) left by; their runs are
  // cut to their new column + 1 (0: kept in place).
  uint32_t shifted_by = 0;
};

// A drag of the plot: press point and the view at the press.
struct HeatmapDrag {
  float press_x = 0, press_y = 0;
  uint32_t scroll_at_press = 0;
  std::optional<uint64_t> reference_at_press;
  uint64_t step = 1;          // price step, 1e-5 units
  float column_width = 0;     // at the press
};

struct HeatmapView {
  bool frozen = false;
  uint64_t frozen_end = 0;
  std::optional<uint64_t> reference;
  unsigned __int128 last_press_ms = 0;
  std::optional<HeatmapDrag> drag;
  HeatmapModel model;
  std::string instrument;
  std::optional<std::pair<float, float>> crosshair;
  uint32_t column_override = 0;
  uint32_t group_override = 0;
  float zoom = 1;
  uint32_t scroll = 0;
  bool live = true;
  bool paused = false;
  bool initialised = false;
};

// Rows of a plot of `height` px at `zoom`: round(h / (3 z)) within 16..512.
uint32_t heatmap_rows_for(float height, float zoom);
// The column count a panel passes: the override when set, else visible_buckets, 8..400.
uint32_t heatmap_column_count(const HeatmapView& v, const settings::HeatmapSettings& s);

// Once per frame before drawing; returns the view's model.
const HeatmapModel& heatmap_update(HeatmapView& v, std::string_view symbol, const core::LevelHistory* history,
                                   uint64_t history_version, const settings::HeatmapSettings& s, uint8_t price_decimals,
                                   double tick, float plot_height, uint32_t columns);

struct HeatmapRebuild {
  uint64_t history_version = 0;
  uint64_t resolution = 1;
  uint32_t columns = 300;
  uint32_t scroll = 0;
  bool frozen = false;
  uint64_t frozen_end = 0;
  uint32_t group = 1;
  uint32_t rows = 16;
  std::optional<uint64_t> reference;
  float percentile = 95;
  uint8_t price_decimals = 2;
  double tick = 0.01;
  bool allow_incremental = true;  // false: always the full replay
};
void heatmap_rebuild(HeatmapModel& m, const core::LevelHistory& h,
                     const std::deque<std::pair<uint64_t, double>>& trail, const HeatmapRebuild& in);
void heatmap_clear(HeatmapModel& m);

}  // namespace korvid::ui::panels::heatmap
