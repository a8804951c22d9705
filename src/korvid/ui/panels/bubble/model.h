// The bubble DOM's frame model: the ladder rows around the reference price, ten footprint
// columns of traded volume per time bucket, the volume profile, level marks and the recent
// prints as bubbles. Built whole from one market state under its read lock; the render reads
// only the model. GL-free: core and settings only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "korvid/core/level_rows.h"
#include "korvid/core/market.h"
#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/tape.h"

namespace korvid::ui::panels::bubble {

inline constexpr size_t kBubbleColumns = 10;
inline constexpr size_t kMaxBubbles = 600;
inline constexpr uint64_t kPrintWindowSecs = 180;

struct RowRef {
  bool found = false;
  uint64_t index = 0;
  friend bool operator==(const RowRef&, const RowRef&) = default;
};

struct BubbleColumn {
  RowRef poc_row;
  std::optional<uint64_t> first_active_row, last_active_row;
  RowRef last_key_row, first_key_row;
  std::optional<int64_t> last_key, first_key;
  uint64_t start_time = 0;
  uint64_t sell_total = 0, buy_total = 0;
  uint64_t poc_volume = 0;
  friend bool operator==(const BubbleColumn&, const BubbleColumn&) = default;
};

struct BubbleCell {
  uint32_t sell = 0, buy = 0;
  int8_t imbalance = 0;
  friend bool operator==(const BubbleCell&, const BubbleCell&) = default;
};
using BubbleCellRow = std::array<BubbleCell, kBubbleColumns>;

struct BubbleBubble {
  uint64_t time = 0;
  int64_t row = -1;  // -1: on no visible row
  double price = 0;
  uint32_t qty = 0, count = 0, largest = 0;
  uint16_t millis = 0;
  uint8_t merged = 1;
  uint8_t side = 0;  // 1 buy, 0 sell
  bool in_spread = false;
  bool dimmed = false;
  friend bool operator==(const BubbleBubble&, const BubbleBubble&) = default;
};

// The normalised build parameters; equal keys build equal models.
struct BubbleDomModelKey {
  uint64_t rows = 1;
  uint32_t tick_group = 1;
  int32_t scroll = 0;
  uint64_t columns = 0;
  uint64_t bucket_secs = 60;
  uint64_t bucket_now = 0;
  uint64_t scroll_back = 0;
  uint64_t print_window = kPrintWindowSecs;
  uint64_t revision = 0;
  double tick_size = 0;
  uint8_t price_digits = 0;
  bool has_book = false;
  std::optional<uint64_t> depth_record;
  core::PriceLevelView ladder;
  std::optional<uint64_t> tape_period;
  uint32_t tape_min_qty = 0;
  settings::TapeFilterMode tape_mode = settings::TapeFilterMode::Aggregated;
  settings::BubbleDomSettings settings;  // the fields the build reads, the rest defaulted
  friend bool operator==(const BubbleDomModelKey&, const BubbleDomModelKey&) = default;
};

struct BubbleDomModel {
  core::PriceLevelRows rows;  // restricted to the visible rows
  std::array<BubbleColumn, kBubbleColumns> columns{};
  bool has_prints = false;
  uint64_t last_print_time = 0;
  RowRef last_trade_row, best_bid_row;
  std::optional<uint64_t> profile_poc;
  BubbleDomModelKey key;
  std::vector<BubbleCellRow> cells;
  std::vector<BubbleBubble> bubbles;  // by (time, millis), at most 600
  std::vector<uint64_t> profile;
  std::vector<int64_t> row_keys;  // strictly descending
  std::vector<uint8_t> big_marks;
  std::vector<uint8_t> iceberg_marks;
  uint64_t max_cell_volume = 0;
  uint64_t bucket_secs = 60;
  uint64_t print_window_secs = kPrintWindowSecs;
  uint64_t profile_max = 0;
  int64_t top_row_key = 0;
  uint32_t max_print_qty = 0;
  uint32_t print_scale = 0;
  int32_t scroll_correction = 0;
};

struct BubbleBuildInputs {
  const settings::BubbleDomSettings& settings;
  core::PriceLevelView ladder;
  const settings::TapeSettings& tape;
  uint32_t tick_group = 1;
  int32_t scroll = 0;
  uint64_t rows = 1;
  uint64_t now = 0;  // Unix s
  uint64_t columns = 0;
  uint64_t scroll_back = 0;
  const std::map<int64_t, uint64_t>* profile = nullptr;  // cached profile map
};

// 60, 300 or 900 from `footprint_sec`.
uint64_t bubble_bucket_seconds(uint64_t footprint_sec);
// Tick units (1000 without a tick size, at least 1) times the group (0 as 1), saturating.
uint64_t bubble_row_step(double tick_size, uint32_t tick_group);
// The last trade price: the current bar's close, else the last closed bar's.
std::optional<double> bubble_last_trade(const core::MarketState& m);
// The best bid and ask of the instrument's partial book, each when its side has a level.
std::pair<std::optional<double>, std::optional<double>> bubble_best_prices(const core::MarketState& m);
// The centre of the ladder: by the best prices or by the last trade (each falling back).
std::optional<double> bubble_reference_price(const core::MarketState& m, bool best_prices);
bool bubble_centre_by_best_prices(const settings::BubbleDomSettings& s);

BubbleDomModelKey bubble_model_key(const core::MarketState& m, const BubbleBuildInputs& in);

std::map<int64_t, uint64_t> bubble_profile_window(const core::MarketState& m, uint64_t step,
                                                  std::optional<uint64_t> period, uint64_t now);
struct BubbleProfileCache {
  bool valid = false;
  bool period_set = false;
  uint64_t stamp1 = 0, stamp2 = 0, step = 0, window_start = 0, columns = 0;
  std::map<int64_t, uint64_t> map;
  uint32_t builds = 0;
};
const std::map<int64_t, uint64_t>& bubble_profile_cached(BubbleProfileCache& c, const core::MarketState& m,
                                                         uint32_t tick_group, std::optional<uint64_t> period,
                                                         uint64_t now);

// The row of `price` among the first min(limit, rows) rows: equal within 1e-9, else the nearest
// within half a row distance (ties to the upper row).
std::optional<uint64_t> bubble_row_for_price(const BubbleDomModel& m, uint64_t limit, double price);

// Folds small bubbles (below a fifth of the full-size quantity, under a second apart) into
// the bubble before them on the same row and side. Returns the kept count.
size_t merge_small_bubbles(std::vector<BubbleBubble>& b, uint64_t full_scale, bool sqrt_scale);

}  // namespace korvid::ui::panels::bubble
