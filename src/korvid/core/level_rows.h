// Price-level rows: one market state turned into the rows of a price ladder (one row per
// bucket of tick size x tick group) with book quantities, traded volumes, notes, marks, the
// position's profit or loss and the panel's clearable volume columns.
// Runs on the UI thread under the market store's read lock; changes nothing shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "korvid/core/market.h"
#include "korvid/settings/enums.h"
#include "korvid/texts/number_texts.h"

namespace korvid::core {

using settings::GroupPriceDisplay;

// What the ladder reads of the calling panel's settings record.
struct PriceLevelView {
  uint64_t min_rows = 0;
  GroupPriceDisplay group_price_display = GroupPriceDisplay::Lower;
  friend bool operator==(const PriceLevelView&, const PriceLevelView&) = default;
};

struct VolumeTriple {
  uint64_t total = 0;
  uint64_t sell = 0;
  uint64_t buy = 0;
  friend bool operator==(const VolumeTriple&, const VolumeTriple&) = default;
};

using PriceTripleMap = absl::flat_hash_map<uint64_t, VolumeTriple>;  // price key -> volumes

struct LiveColumnKey {
  std::optional<uint64_t> value;
  uint8_t a = 0;
  uint8_t b = 0;
  friend bool operator==(const LiveColumnKey&, const LiveColumnKey&) = default;
  template <class H>
  friend H AbslHashValue(H h, const LiveColumnKey& k) {
    return H::combine(std::move(h), k.value, k.a, k.b);
  }
};

// A clearable column over live prints: live volumes minus `subtract` plus `add`, per price.
struct LiveColumn {
  PriceTripleMap subtract;
  PriceTripleMap add;
};
using LiveColumnMap = absl::flat_hash_map<LiveColumnKey, LiveColumn>;

// Field codes of a traded column.
enum class TradedField : uint8_t { Total = 0, Sell = 1, Buy = 2, SellCount = 3, BuyCount = 4 };

// A clearable column over traded volumes: the named fields are reduced by `baseline`.
struct TradedColumn {
  uint64_t id = 0;
  std::vector<uint8_t> fields;  // TradedField codes; others count as nothing
  LevelVolumeMap baseline;
  bool inactive = false;
};
using TradedColumnMap = absl::flat_hash_map<uint64_t, TradedColumn>;

struct TradedValues {
  uint64_t total = 0;
  uint64_t sell = 0;
  uint64_t buy = 0;
  uint32_t sell_count = 0;
  uint32_t buy_count = 0;
  friend bool operator==(const TradedValues&, const TradedValues&) = default;
};

// Largest positive buy - sell and largest magnitude of a negative one.
struct DeltaMax {
  uint64_t up = 0;
  uint64_t down = 0;
  friend bool operator==(const DeltaMax&, const DeltaMax&) = default;
};

struct PriceLevelRow {
  std::optional<double> pnl;
  std::optional<std::string> note;
  absl::flat_hash_map<LiveColumnKey, VolumeTriple> live_values;
  absl::flat_hash_map<uint64_t, TradedValues> traded_values;
  double price = 0;  // displayed price
  uint64_t total = 0;
  uint64_t sell = 0;
  uint64_t buy = 0;
  int64_t delta = 0;
  uint32_t bid_qty = 0;
  uint32_t ask_qty = 0;
  uint32_t sell_count = 0;
  uint32_t buy_count = 0;
  bool marked = false;
};

struct PriceLevelRows {
  std::optional<double> best_bid;
  std::optional<double> best_ask;
  std::optional<double> mid;
  std::optional<double> spread;
  std::string symbol;
  std::vector<PriceLevelRow> rows;  // highest price first
  absl::flat_hash_map<LiveColumnKey, VolumeTriple> live_max;
  absl::flat_hash_map<LiveColumnKey, DeltaMax> live_delta_max;
  absl::flat_hash_map<uint64_t, VolumeTriple> traded_max;
  absl::flat_hash_map<uint64_t, DeltaMax> traded_delta_max;
  uint64_t max_level_total = 0;
  uint64_t max_book_qty = 0;
  uint64_t max_level_sell = 0;
  uint64_t max_level_buy = 0;
  uint64_t max_delta_up = 0;
  uint64_t max_delta_down = 0;
  uint32_t max_bid_qty = 0;
  uint32_t max_ask_qty = 0;
  bool live = false;
  uint8_t price_digits = 2;
  uint8_t qty_decimals = 0;
};

PriceLevelRows build_price_level_rows(const MarketState& m, const PriceLevelView& view, uint32_t tick_group,
                                      int64_t first_bucket, uint64_t row_count, const LiveColumnMap& live_columns,
                                      const TradedColumnMap& traded_columns);

using BucketQtyMap = absl::flat_hash_map<int64_t, uint32_t>;  // bucket -> summed quantity

// Sums the levels whose bucket (key / step) lies in [lowest, highest].
BucketQtyMap bucket_level_quantities(const std::vector<KeyLevel>& levels, uint64_t step, int64_t lowest,
                                     int64_t highest);
// Adds into a bucket, saturating at the quantity's 32 bits.
void bucket_quantity_add(BucketQtyMap& map, int64_t bucket, uint64_t qty);

// One live column's per-row counters, set up before the rows are built.
struct LiveColumnAccumulator {
  LiveColumnKey key;
  std::vector<uint64_t> total;
  std::vector<uint64_t> sell;
  std::vector<uint64_t> buy;
  const PriceTripleMap* subtract = nullptr;
  const PriceTripleMap* add = nullptr;
};
// Takes the entry at `pos` and advances it; none at the end.
std::optional<LiveColumnAccumulator> live_column_accumulator_next(LiveColumnMap::const_iterator& pos,
                                                                  LiveColumnMap::const_iterator end, uint64_t rows);

}  // namespace korvid::core
