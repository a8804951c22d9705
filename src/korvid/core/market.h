// The market store: one MarketState per (source, symbol), shared behind a reader-writer lock.
//
// Sections: keys and books; level history; market state; store access; writers (books,
// prints, specs, klines, backfill). Every operation here expects the caller to hold the
// store's lock: the write lock for anything taking a mutable market or store, the read lock
// otherwise. References a lookup returns are valid while that lock is held; market states
// never move once created (node-based map) and are never removed.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/node_hash_map.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

#include "korvid/core/bars.h"
#include "korvid/core/footprint.h"
#include "korvid/core/price.h"
#include "korvid/core/price_map.h"
#include "korvid/core/ring_buffer.h"
#include "korvid/core/types.h"
#include "korvid/util/shared.h"

namespace korvid::core {

// ---- keys and books --------------------------------------------------------------------------

struct MarketKey {
  MarketSource source = MarketSource::Quik;
  std::string symbol;
  friend bool operator==(const MarketKey&, const MarketKey&) = default;
};

// Borrowed form for lookups without copying the symbol.
struct MarketKeyView {
  MarketSource source;
  std::string_view symbol;
};

struct MarketKeyHash {
  using is_transparent = void;
  size_t operator()(const MarketKey& k) const { return hash(k.source, k.symbol); }
  size_t operator()(const MarketKeyView& k) const { return hash(k.source, k.symbol); }
  static size_t hash(MarketSource s, std::string_view sym) {
    return absl::HashOf(static_cast<uint8_t>(s), absl::string_view(sym.data(), sym.size()));
  }
};
struct MarketKeyEq {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return a.source == b.source && std::string_view(a.symbol) == std::string_view(b.symbol);
  }
};

using BookSide = absl::btree_map<uint64_t, uint32_t>;  // price key -> quantity

struct Book {
  BookSide bids;  // best = largest key
  BookSide asks;  // best = smallest key
  uint64_t time = 0;
  uint64_t update_id = 0;  // full book: snapshot id, then u of every accepted diff
};

using LevelVolumeMap = PriceKeyMap<LevelVolume>;

// ---- level history ---------------------------------------------------------------------------

inline constexpr uint64_t kLevelHistoryRecords = 300;
inline constexpr size_t kLevelHistorySideKeep = 1024;

struct LevelQty {
  uint64_t price = 0;
  uint64_t bid = 0;
  uint64_t ask = 0;
  friend bool operator==(const LevelQty&, const LevelQty&) = default;
};

using LevelQtyMap = absl::flat_hash_map<uint64_t, LevelQty>;

// One recorded second of book changes.
struct BookRecord {
  std::optional<double> mid;
  std::vector<LevelQty> changes;  // one per price, quantities after the change
  uint64_t time = 0;
  uint64_t resting_total = 0;
};

struct LevelHistory {
  std::optional<std::pair<uint64_t, uint64_t>> deep_bid_range;  // (lowest, highest) key
  std::optional<std::pair<uint64_t, uint64_t>> deep_ask_range;
  std::optional<double> mid_price;
  std::deque<BookRecord> records;                             // oldest first
  std::deque<std::pair<uint64_t, double>> last_price_points;  // (second, price), oldest first
  LevelQtyMap levels;                                         // current quantities per price
  LevelQtyMap base_levels;                                    // levels before the oldest record held
  uint64_t resting_total = 0;
  uint64_t last_price_points_max = kLevelHistoryRecords;  // bound of records and points
  uint64_t history_revision = 0;
};

// A book level in price keys.
struct KeyLevel {
  uint64_t key = 0;
  uint32_t qty = 0;
};

enum class BookSideKind : uint8_t { Bid, Ask };

// ---- depth diffs held while the full book waits for a snapshot ------------------------------

inline constexpr size_t kDiffBufferEvents = 10000;
inline constexpr size_t kDiffBufferBytes = size_t{64} << 20;

struct BufferedDiff {
  std::vector<DepthLevel> bids, asks;
  uint64_t time = 0;
  uint64_t first_id = 0;       // U
  uint64_t final_id = 0;       // u
  uint64_t prev_final_id = 0;  // pu
};

// One unbroken run of diffs, oldest first: a diff that does not continue the newest starts a
// new run (no snapshot could be carried across the break). Past either bound the oldest go.
struct DiffBuffer {
  std::deque<BufferedDiff> diffs;
  size_t bytes = 0;
  size_t max_events = kDiffBufferEvents;
  size_t max_bytes = kDiffBufferBytes;
  uint64_t dropped = 0;  // let go since the last load: overflow or a break in the run
};

// ---- market state ----------------------------------------------------------------------------

struct MarketState {
  std::optional<uint64_t> snapshot_update_id;  // present: full book loaded
  std::optional<uint64_t> last_diff_id;        // present: full book in sync
  bool book_gap = false;
  DiffBuffer pending_diffs;  // while the full book is not usable
  BarSeries bars;
  SecondBucketRing second_buckets;
  LevelHistory level_history;
  std::optional<uint64_t> first_print_time;
  std::string symbol;
  std::string class_code;
  PrintRing prints;
  std::string settle;
  LevelVolumeMap traded_volumes;  // reported + live + back-filled
  LevelVolumeMap live_volumes;    // live prints only
  absl::flat_hash_set<uint64_t> marked_prices;
  absl::flat_hash_map<uint64_t, std::string> price_notes;
  // Per-price totals traded since a period's start, by that start (Unix s), price ascending;
  // written and pruned by the DOM's period columns.
  std::map<uint64_t, std::vector<LevelVolume>> period_snapshots;
  absl::flat_hash_set<uint64_t> backfill_times;
  Book partial_book;
  Book full_book;
  std::map<uint64_t, BarSeries> extra_bars;  // periods longer than bars.period
  uint64_t last_event_time = 0;
  uint64_t revision = 0;  // raised by every change readers can see
  // Raised only by what a chart reads (bars, prints, backfill, the ring, tick, decimals), so a
  // book diff does not rebuild a chart.
  uint64_t chart_revision = 0;
  double tick_size = 0.01;
  uint64_t lot = 1;
  double step_price = 0;  // 0 = unknown
  uint64_t max_level_total = 0;
  uint64_t max_level_sell = 0;
  uint64_t max_level_buy = 0;
  double position_qty = 0;    // written by the trading core
  double position_price = 0;  // 0 when flat
  uint64_t position_revision = 0;  // grows with every change of the two position fields
  bool live = false;
  // Data events per wall second (market_note_data): the second of the newest, the count in
  // it and the count of the active second before it.
  uint64_t data_second = 0;
  uint32_t data_in_second = 0;
  uint32_t data_rate = 0;
  bool spec_received = false;
  bool volumes_loaded = false;
  uint8_t price_precision = 2;
  uint8_t qty_decimals = 0;
  uint8_t qty_scale = 0;

  MarketState() = default;
  MarketState(std::string sym, std::string cls) : symbol(std::move(sym)), class_code(std::move(cls)) {}
};

struct MarketStore {
  absl::node_hash_map<MarketKey, MarketState, MarketKeyHash, MarketKeyEq> markets;
};

using SharedMarketStore = SharedPtr<MarketStore>;
SharedMarketStore market_store_new();

// ---- store access ----------------------------------------------------------------------------

MarketState& market_store_entry(MarketStore& store, MarketSource source, std::string_view symbol,
                                std::string_view class_code);
const MarketState* market_store_find(const MarketStore& store, MarketSource source, std::string_view symbol);
MarketState* market_store_find(MarketStore& store, MarketSource source, std::string_view symbol);
bool market_store_contains(const MarketStore& store, MarketSource source, std::string_view symbol);
MarketSource market_store_source_of(const MarketStore& store, std::string_view symbol);
const MarketState* market_store_resolve(const MarketStore& store, std::string_view symbol);
uint64_t market_store_merge_bars(MarketStore& store, MarketSource source, std::string_view symbol, uint64_t period,
                                 const std::vector<Bar>& candles, uint64_t now);

bool market_has_data(const MarketState& m);

// A stream that normally ticks many times a second and has sent nothing for 3 s has stalled,
// though its socket may look open for a while yet: its market shows as stale.
inline constexpr uint32_t kBusyStreamEventsPerSecond = 5;
inline constexpr uint64_t kBusyStreamSilenceSecs = 3;
// Counts one data event of the market at wall second `now`.
void market_note_data(MarketState& m, uint64_t now);
// True when the market ticked at least kBusyStreamEventsPerSecond a second and has been
// silent for kBusyStreamSilenceSecs or more at `now`.
bool market_stream_stalled(const MarketState& m, uint64_t now);
// Shown as stale (ladder notice, status chip, chart): data came once and the market is no
// longer live (a heartbeat timeout, a stalled stream, a lost source).
inline bool market_shown_stale(const MarketState& m) { return !m.live && m.last_event_time != 0; }
// While the market is shown stale, the whole seconds since its last data at `now` (its last
// sign of life when no data was counted); none while it is not.
std::optional<uint64_t> market_stale_secs(const MarketState& m, uint64_t now);

struct QuoteLevel {
  double price = 0;
  uint32_t qty = 0;
  friend bool operator==(const QuoteLevel&, const QuoteLevel&) = default;
};

struct QuoteSummary {
  bool has_last = false;
  double last_price = 0;
  std::vector<QuoteLevel> bids;  // highest first
  std::vector<QuoteLevel> asks;  // lowest first
  double tick_size = 0;
  uint64_t lot = 1;
  double step_price = 0;
  uint8_t price_precision = 0;
  uint8_t qty_decimals = 0;
};

QuoteSummary market_quote_summary(const MarketState& m, uint64_t depth);

// ---- books (full book synchronisation) ------------------------------------------------------

bool book_set_level(BookSide& side, double price, uint32_t qty);
void book_replace_sides(Book& book, const std::vector<DepthLevel>& bids, const std::vector<DepthLevel>& asks,
                        uint64_t time);
void market_record_depth_snapshot(MarketState& m, const std::vector<DepthLevel>& bids,
                                  const std::vector<DepthLevel>& asks, uint64_t time);

enum class SnapshotLoad : uint8_t {
  Loaded,
  NotNeeded,  // the book is loaded and without a gap: it keeps following the diffs
  Refused,    // does not meet the oldest buffered diff newer than it: wait for the next one
};
struct SnapshotLoadResult {
  SnapshotLoad outcome = SnapshotLoad::NotNeeded;
  size_t replayed = 0;      // buffered diffs applied after the load
  bool changed = false;     // one of them changed a level
  uint64_t first_kept = 0;  // Refused: U of the oldest buffered diff newer than the snapshot
};
// The load the core loop performs after market_record_depth_snapshot. Buffered diffs with
// u <= lastUpdateId are dropped; the oldest one left must straddle the snapshot
// (U <= lastUpdateId + 1, or pu = lastUpdateId), and then all of them are applied in order.
SnapshotLoadResult market_load_depth_snapshot(MarketState& m, const std::vector<DepthLevel>& bids,
                                              const std::vector<DepthLevel>& asks, uint64_t time,
                                              uint64_t last_update_id);
// True when at least one level of the full book changed. While the book is not usable (no
// snapshot, or a gap) the diff is buffered for the next snapshot instead.
bool book_apply_depth_diff(MarketState& m, uint64_t first_id, uint64_t final_id, uint64_t prev_final_id,
                           const std::vector<DepthLevel>& bids, const std::vector<DepthLevel>& asks, uint64_t time);
// Snapshot loaded and no gap: the full book is what readers should use.
inline bool market_full_book_usable(const MarketState& m) { return m.snapshot_update_id && !m.book_gap; }
// The book the ladder shows and its readers read: the full book once in sync, else the partial.
inline const Book& market_shown_book(const MarketState& m) {
  return market_full_book_usable(m) ? m.full_book : m.partial_book;
}
// A market whose full book comes from a REST snapshot and stream diffs (every source but QUIK)
// while that book is not in sync: the ladder shows the partial book, and says so.
inline bool market_book_unsynced(const MarketState& m, MarketSource source) {
  return source != MarketSource::Quik && !market_full_book_usable(m);
}
// True when a usable book went to gap.
bool book_diff_stream_lost(MarketState& m);

// ---- partial book and level history ----------------------------------------------------------

using LevelChangeSet = absl::flat_hash_map<uint64_t, LevelQty>;

void market_apply_partial_book(MarketState& m, const std::vector<DepthLevel>& bids, const std::vector<DepthLevel>& asks,
                               uint64_t time);
bool market_sample_book_ring(MarketState& m, uint64_t now);
bool level_history_record_snapshot(LevelHistory& h, const std::vector<KeyLevel>& bids,
                                   const std::vector<KeyLevel>& asks, uint64_t time);
void level_history_set(LevelHistory& h, uint64_t key, bool set_bid, uint64_t bid, bool set_ask, uint64_t ask,
                       LevelChangeSet& changes);
void level_history_clear_absent(LevelHistory& h, uint64_t lo, uint64_t hi, BookSideKind side,
                                const std::vector<uint64_t>& keys, LevelChangeSet& changes);
void level_history_trim_side(LevelHistory& h, uint64_t ref, BookSideKind side, LevelChangeSet& changes);
uint64_t level_history_push_record(LevelHistory& h, BookRecord r);

// ---- instrument spec, klines, notes and marks --------------------------------------------------

void market_apply_spec(MarketState& m, std::string_view class_code, uint64_t lot, double step_price,
                       std::string_view settle, uint8_t qty_scale);

struct SpecFields {
  std::string_view class_code;
  std::string_view settle;
  double tick_size = 0;
  uint64_t lot = 0;
  double step_price = 0;
  uint8_t price_precision = 0;
  uint8_t qty_decimals = 0;
  uint8_t qty_scale = 0;
};
// A whole Spec event: gets or creates the market, applies every field and logs the "spec" line
// (target Korvid).
MarketState& market_apply_spec_event(MarketStore& store, MarketSource source, std::string_view symbol,
                                     const SpecFields& spec);

bool market_apply_kline(MarketState& m, uint64_t period, const Bar& bar);
// The trading core's one way to set the position the ladder rows price: raises the revision
// when either value changes, so cached rows are rebuilt on a quiet market too. A non-finite
// value counts as 0 (flat).
bool market_set_position(MarketState& m, double qty, double price);
void market_remove_price_note(MarketState& m, double price);
void market_unmark_price(MarketState& m, double price);

// ---- backfill --------------------------------------------------------------------------------

struct BackfillSelection {
  std::vector<TradePrint> prints;  // sorted by time
  std::vector<uint64_t> times;
};

BackfillSelection backfill_select(const MarketState& m, const std::vector<TradePrint>& batch);
uint64_t market_backfill_prints(MarketState& m, const std::vector<TradePrint>& batch);
uint64_t market_backfill_prints_clusters(MarketState& m, const std::vector<TradePrint>& batch);
void market_add_level_volume(MarketState& m, double price, uint64_t total, uint64_t sell, uint64_t buy,
                             uint32_t sell_count, uint32_t buy_count);

// ---- live prints -----------------------------------------------------------------------------

// Returns the updated entry.
LevelVolume& level_map_set(LevelVolumeMap& map, uint64_t key, uint32_t qty, uint8_t side);
void market_push_print(MarketState& m, uint64_t time, uint16_t millis, double price, uint32_t qty, uint8_t side);

}  // namespace korvid::core
