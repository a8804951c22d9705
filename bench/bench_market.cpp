// Market state hot paths against the least work they imply, measured in the same run.
// Counter "ratio" = ours / baseline (lower is better).
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include "korvid/core/level_rows.h"
#include "korvid/core/market.h"

namespace {

using korvid::core::Bar;
using korvid::core::DepthLevel;
using korvid::core::MarketState;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct PrintIn {
  uint64_t time;
  uint16_t millis;
  double price;
  uint32_t qty;
  uint8_t side;
};

std::vector<PrintIn> make_prints(size_t n) {
  std::mt19937_64 rng(7);
  std::vector<PrintIn> out;
  out.reserve(n);
  uint64_t t = 1700000000;
  for (size_t i = 0; i < n; ++i) {
    if (rng() % 8 == 0) ++t;
    out.push_back({t, static_cast<uint16_t>(rng() % 1000), 100.0 + static_cast<double>(rng() % 50) * 0.01,
                   static_cast<uint32_t>(1 + rng() % 20), static_cast<uint8_t>(rng() % 2)});
  }
  return out;
}

// The least a print implies: a ring slot, one per-price counter, one bar update. The counter's
// map hashes as absl's own hash does, with its seed fixed: absl draws one per process, and the
// probe lengths, so the baseline's time, changed from one run of the program to the next.
// Where a live print's time goes (each step alone, on a loaded machine): the second buckets
// about half (a new second every eighth print here, whose opening takes over the storage of
// the oldest bucket, fetched ahead as it is out of cache), the two per-price maps about a
// fifth, the ring, the bar and the rest of the market call the remainder. Goal: a ratio of at
// most 3.5 in every run; the per-price maps stay, as well under 100 ns a print is far inside
// the busiest feed's need.
struct FixedHash {
  size_t operator()(uint64_t k) const {
    const unsigned __int128 m = static_cast<unsigned __int128>(k) * 0x9ddfea08eb382d69ull;  // absl's mix
    return static_cast<size_t>(static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64));
  }
};
struct Baseline {
  std::vector<PrintIn> ring = std::vector<PrintIn>(1000);
  size_t head = 0;
  absl::flat_hash_map<uint64_t, uint64_t, FixedHash> per_price;
  Bar bar{};
};

double median_of(std::vector<double>& v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Ours and the baseline alternate batch by batch over the same prints. Counters: ratio, the
// median of the batches' own ratios (a batch that lost its core to another process counts
// once, not by how long it waited); ns_per_print and base_ns_per_print, the batches' medians.
// Repeated five times: quote the median of the repetitions.
void BM_market_push_print(benchmark::State& state) {
  const std::vector<PrintIn> first_lap = make_prints(1 << 16);
  std::vector<PrintIn> prints = first_lap;
  // Each lap over the prints is later in time than the one before: a wrapped lap would be
  // stale for bars and second buckets and measure only their early return.
  const uint64_t lap_span = first_lap.back().time - first_lap.front().time + 1;
  constexpr size_t kBatch = 1000;
  MarketState m;
  Baseline base;
  size_t pos = 0;
  std::vector<double> ratios, ours_ns, base_ns;
  for (auto _ : state) {
    const size_t start = pos;
    for (size_t i = 0; i < kBatch; ++i) {
      const size_t j = (start + i) & (prints.size() - 1);
      prints[j].time = first_lap[j].time + (start + i) / prints.size() * lap_span;
    }
    auto t0 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) {
      const PrintIn& p = prints[(start + i) & (prints.size() - 1)];
      korvid::core::market_push_print(m, p.time, p.millis, p.price, p.qty, p.side);
    }
    const double a = seconds_since(t0);
    t0 = Clock::now();
    for (size_t i = 0; i < kBatch; ++i) {
      const PrintIn& p = prints[(start + i) & (prints.size() - 1)];
      base.ring[base.head] = p;
      base.head = base.head + 1 == base.ring.size() ? 0 : base.head + 1;
      base.per_price[korvid::core::price_key(p.price)] += p.qty;
      const uint64_t s = p.time - p.time % 60;
      if (s != base.bar.time) base.bar = Bar{s, p.price, p.price, p.price, p.price, 0, 0};
      if (p.price > base.bar.high) base.bar.high = p.price;
      if (p.price < base.bar.low) base.bar.low = p.price;
      base.bar.close = p.price;
      base.bar.volume += p.qty;
      base.bar.trades += 1;
    }
    const double b = seconds_since(t0);
    benchmark::DoNotOptimize(m.revision);
    benchmark::DoNotOptimize(base.bar);
    pos += kBatch;
    if (b > 0) ratios.push_back(a / b);
    ours_ns.push_back(a * 1e9 / kBatch);
    base_ns.push_back(b * 1e9 / kBatch);
    state.SetIterationTime(a);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  state.counters["ratio"] = median_of(ratios);
  state.counters["ns_per_print"] = median_of(ours_ns);
  state.counters["base_ns_per_print"] = median_of(base_ns);
}
BENCHMARK(BM_market_push_print)->UseManualTime()->Repetitions(5);

// 100-level diffs on a 1000-level book: updates, inserts and removals around the touch.
struct DiffSet {
  std::vector<DepthLevel> bids, asks;
  std::vector<std::pair<uint64_t, uint32_t>> bid_keys, ask_keys;
};

void BM_book_apply_depth_diff(benchmark::State& state) {
  std::mt19937_64 rng(11);
  constexpr int kLevels = 1000, kDiffLevels = 100, kDiffs = 256;
  std::vector<DepthLevel> snap_bids, snap_asks;
  for (int i = 0; i < kLevels / 2; ++i) {
    snap_bids.push_back({100.0 - i * 0.01, static_cast<uint32_t>(1 + rng() % 100)});
    snap_asks.push_back({100.01 + i * 0.01, static_cast<uint32_t>(1 + rng() % 100)});
  }
  std::vector<DiffSet> diffs(kDiffs);
  for (DiffSet& d : diffs) {
    for (int i = 0; i < kDiffLevels / 2; ++i) {
      // Mostly near the touch, a few beyond the deepest level (inserts), a fifth removals.
      const int depth = static_cast<int>(rng() % 560);
      const uint32_t qty = rng() % 5 == 0 ? 0 : static_cast<uint32_t>(1 + rng() % 100);
      const double bp = 100.0 - depth * 0.01, ap = 100.01 + depth * 0.01;
      d.bids.push_back({bp, qty});
      d.asks.push_back({ap, qty});
      d.bid_keys.emplace_back(korvid::core::price_key(bp), qty);
      d.ask_keys.emplace_back(korvid::core::price_key(ap), qty);
    }
  }
  auto fresh = [&](MarketState& m, absl::btree_map<uint64_t, uint32_t>& b, absl::btree_map<uint64_t, uint32_t>& a) {
    m = MarketState{};
    korvid::core::market_load_depth_snapshot(m, snap_bids, snap_asks, 1, 0);
    b = m.full_book.bids;
    a = m.full_book.asks;
  };
  MarketState m;
  absl::btree_map<uint64_t, uint32_t> bb, ba;
  fresh(m, bb, ba);
  size_t i = 0;
  uint64_t id = 0;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    if (i == diffs.size()) {
      fresh(m, bb, ba);
      i = 0;
      id = 0;
    }
    const DiffSet& d = diffs[i++];
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(korvid::core::book_apply_depth_diff(m, id + 1, id + 1, id, d.bids, d.asks, 2));
    const double a = seconds_since(t0);
    ++id;
    t0 = Clock::now();
    for (const auto& [k, q] : d.bid_keys) {
      if (q == 0) {
        bb.erase(k);
      } else {
        bb.insert_or_assign(k, q);
      }
    }
    for (const auto& [k, q] : d.ask_keys) {
      if (q == 0) {
        ba.erase(k);
      } else {
        ba.insert_or_assign(k, q);
      }
    }
    const double b = seconds_since(t0);
    benchmark::DoNotOptimize(bb.size());
    ours += a;
    theirs += b;
    state.SetIterationTime(a);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDiffLevels));
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_book_apply_depth_diff)->UseManualTime();

// A 60-row ladder over a 1000-level full book with traded volumes at every price.
void BM_build_price_level_rows(benchmark::State& state) {
  std::mt19937_64 rng(3);
  MarketState m;
  m.symbol = "BTCUSDT";
  std::vector<DepthLevel> bids, asks;
  for (int i = 0; i < 500; ++i) {
    bids.push_back({100.0 - i * 0.01, static_cast<uint32_t>(1 + rng() % 100)});
    asks.push_back({100.01 + i * 0.01, static_cast<uint32_t>(1 + rng() % 100)});
  }
  korvid::core::market_apply_partial_book(m, {bids.begin(), bids.begin() + 20}, {asks.begin(), asks.begin() + 20}, 1);
  korvid::core::market_load_depth_snapshot(m, bids, asks, 1, 1);
  for (int i = 0; i < 20000; ++i) {
    korvid::core::market_push_print(m, 1 + i / 10, 0, 99.7 + static_cast<double>(rng() % 60) * 0.01,
                                    static_cast<uint32_t>(1 + rng() % 10), static_cast<uint8_t>(rng() % 2));
  }
  korvid::core::TradedColumnMap traded;
  traded[1] = korvid::core::TradedColumn{1, {0, 1, 2}, m.traded_volumes, false};
  korvid::core::LiveColumnMap live;
  live[korvid::core::LiveColumnKey{std::nullopt, 0, 0}] = {};
  const int64_t first = static_cast<int64_t>(korvid::core::price_key(99.70) / 1000);
  for (auto _ : state) {
    auto rows = korvid::core::build_price_level_rows(m, {}, 1, first, 60, live, traded);
    benchmark::DoNotOptimize(rows.rows.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_build_price_level_rows)->Unit(benchmark::kMicrosecond);

}  // namespace
