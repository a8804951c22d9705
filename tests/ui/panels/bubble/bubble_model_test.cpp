// The bubble DOM's frame model: buckets, steps, the row range with the spread collapse, the
// footprint columns, the profile, the print filters in money and the bubbles kept.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <vector>

#include "korvid/core/bars.h"
#include "korvid/core/price.h"
#include "korvid/core/ring_buffer.h"
#include "korvid/ui/panels/bubble/column_cache.h"
#include "korvid/ui/panels/bubble/model.h"
#include "support/second_buckets.h"

namespace korvid::ui::panels::bubble {
namespace {

// Tick 0.01 (1000 units a row); bid at `bid` and ask at `ask` in row keys.
core::MarketState market(int64_t bid_key, int64_t ask_key, uint8_t qty_decimals = 0) {
  core::MarketState m("TEST", "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  m.qty_decimals = qty_decimals;
  m.partial_book.bids[static_cast<uint64_t>(bid_key) * 1000] = 5;
  m.partial_book.asks[static_cast<uint64_t>(ask_key) * 1000] = 7;
  m.revision = 1;
  return m;
}

void print(core::MarketState& m, uint64_t t, double price, uint32_t qty, uint8_t side, uint16_t ms = 0) {
  const core::TradePrint p{t, price, qty, side};
  core::print_ring_push(m.prints, p, ms);
  korvid::testing::second_buckets_push_print(m.second_buckets, p);
}

// A build from an empty column cache: every column read from the market.
BubbleDomModel build_fresh(const core::MarketState& m, const BubbleBuildInputs& in) {
  BubbleColumnCache fresh;
  return bubble_dom_build_rows(m, in, fresh);
}

struct Build {
  settings::BubbleDomSettings s;
  settings::TapeSettings tape;
  uint64_t rows = 40;
  int32_t scroll = 0;
  uint64_t now = 1000;
  BubbleDomModel operator()(const core::MarketState& m) const {
    return build_fresh(m, BubbleBuildInputs{s, {}, tape, 1, scroll, rows, now, 10, 0, nullptr});
  }
};

TEST(BubbleDomModel, BucketSeconds) {
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 60},    {180, 60},  {181, 300}, {600, 300},
                                                 {601, 900}, {5000, 900}, {60, 60},   {300, 300}};
  for (auto [in, want] : cases) EXPECT_EQ(bubble_bucket_seconds(in), want) << in;
}

TEST(BubbleDomModel, RowStep) {
  EXPECT_EQ(bubble_row_step(0, 1), 1000u);
  EXPECT_EQ(bubble_row_step(-1, 0), 1000u);
  EXPECT_EQ(bubble_row_step(0.01, 0), 1000u);
  EXPECT_EQ(bubble_row_step(0.01, 5), 5000u);
  EXPECT_EQ(bubble_row_step(1e-9, 1), 1u);
}

TEST(BubbleDomModel, SpreadCollapseShowsOneGapRow) {
  const core::MarketState m = market(100, 110);
  Build b;
  b.s.spread_shorten = true;
  const BubbleDomModel md = b(m);
  ASSERT_FALSE(md.row_keys.empty());
  for (int64_t k = 101; k <= 108; ++k) EXPECT_EQ(std::count(md.row_keys.begin(), md.row_keys.end(), k), 0) << k;
  auto at = [&](int64_t k) { return std::find(md.row_keys.begin(), md.row_keys.end(), k) - md.row_keys.begin(); };
  EXPECT_EQ(at(109) + 1, at(100));  // directly above the bid
  EXPECT_EQ(at(110) + 1, at(109));  // directly below the ask
  EXPECT_TRUE(std::is_sorted(md.row_keys.rbegin(), md.row_keys.rend()));
  // A gap of one row does not collapse.
  const BubbleDomModel plain = b(market(100, 102));
  EXPECT_EQ(std::count(plain.row_keys.begin(), plain.row_keys.end(), 101), 1);
}

TEST(BubbleDomModel, RangeStopsAtKeyZero) {
  core::MarketState m = market(5, 5);
  m.partial_book.asks.clear();
  Build b;
  const BubbleDomModel md = b(m);
  EXPECT_EQ(md.scroll_correction, 14);
  EXPECT_EQ(md.row_keys.back(), 0);
  EXPECT_EQ(md.rows.rows.size(), md.row_keys.size());
}

TEST(BubbleDomModel, FixedDepthCentresFromTheBottom) {
  core::MarketState m = market(500, 500);
  m.partial_book.asks.clear();
  Build b;
  b.s.fixed_depth = 3;
  const BubbleDomModel md = b(m);
  ASSERT_EQ(md.row_keys.size(), 40u);
  EXPECT_EQ(md.row_keys[36], 500);  // the fourth row from the bottom
}

TEST(BubbleDomModel, EmptyBookGivesTheEmptyModel) {
  core::MarketState m("TEST", "");
  const BubbleDomModel md = Build{}(m);
  EXPECT_TRUE(md.rows.rows.empty());
  EXPECT_TRUE(md.bubbles.empty());
  EXPECT_EQ(md.print_window_secs, 180u);
}

TEST(BubbleDomModel, PrintsKeptAndRows) {
  core::MarketState m = market(100, 101);
  Build b;
  b.s.print_merge_small = false;
  b.s.print_aggregate_enabled = false;
  for (uint64_t i = 0; i < 700; ++i) print(m, 800 + i / 10, 1.0, 1, i % 2, static_cast<uint16_t>(i % 10 * 10));
  print(m, 869, 500.0, 3, 1, 999);  // on no visible row
  const BubbleDomModel md = b(m);
  EXPECT_EQ(md.bubbles.size(), 600u);
  EXPECT_EQ(md.last_print_time, 869u);
  EXPECT_EQ(md.bubbles.back().row, -1);
  EXPECT_EQ(md.bubbles.back().qty, 3u);
  for (size_t i = 1; i < md.bubbles.size(); ++i)
    EXPECT_LE(md.bubbles[i - 1].time * 1000 + md.bubbles[i - 1].millis, md.bubbles[i].time * 1000 + md.bubbles[i].millis);
  // Older than the newest minus 180 s: dropped even when fewer than 600.
  core::MarketState few = market(100, 101);
  print(few, 100, 1.0, 1, 1);
  print(few, 400, 1.0, 1, 1);
  EXPECT_EQ(b(few).bubbles.size(), 1u);
}

// Money thresholds are price x quantity / 10^decimals: at decimals 3 a quantity of 5000 units is 5.
TEST(BubbleDomModel, MoneyThresholdsByQuantityDecimals) {
  struct Case {
    uint8_t decimals;
    uint64_t delete_usd, min_usd;
    bool dim_filtered;
    size_t kept;
    bool dimmed;
  };
  const Case cases[] = {
      {0, 0, 0, false, 1, false},     {0, 500000, 0, false, 1, false}, {0, 500001, 0, false, 0, false},
      {3, 500, 0, false, 1, false},   {3, 501, 0, false, 0, false},    {3, 0, 501, false, 0, false},
      {3, 0, 501, true, 1, true},     {0, 0, 500000, true, 1, false},
  };
  for (const Case& c : cases) {
    core::MarketState m = market(100, 101, c.decimals);
    print(m, 900, 100.0, 5000, 1);  // 500000 at decimals 0, 500 at decimals 3
    Build b;
    b.s.print_delete_min_usd = c.delete_usd;
    b.s.print_min_usd = c.min_usd;
    b.s.print_dim_filtered = c.dim_filtered;
    const BubbleDomModel md = b(m);
    ASSERT_EQ(md.bubbles.size(), c.kept) << int(c.decimals) << " " << c.delete_usd << " " << c.min_usd;
    if (c.kept) {
      EXPECT_EQ(md.bubbles[0].dimmed, c.dimmed);
    }
    EXPECT_EQ(md.last_print_time, 900u);  // a dropped print still counts
  }
}

TEST(BubbleDomModel, FootprintColumnsAndPointOfControl) {
  core::MarketState m = market(100, 101);
  Build b;
  b.now = 1000 * 60 + 30;  // columns of 300 s; the newest starts at 60000
  b.s.profile_period_sec = 3600;
  const uint64_t t = 60000 + 10;
  print(m, t - 300, 1.00, 9, 1);  // the column before
  print(m, t, 1.00, 4, 1);  // key 100
  print(m, t, 1.01, 4, 0);  // key 101, same largest volume: the higher price wins
  print(m, t, 0.99, 1, 0);
  const BubbleDomModel md = b(m);
  const BubbleColumn& c9 = md.columns[9];
  EXPECT_EQ(c9.start_time, 60000u);
  EXPECT_EQ(c9.buy_total, 4u);
  EXPECT_EQ(c9.sell_total, 5u);
  EXPECT_EQ(c9.poc_volume, 4u);
  ASSERT_TRUE(c9.poc_row.found);
  EXPECT_EQ(md.row_keys[c9.poc_row.index], 101);
  EXPECT_EQ(*c9.first_key, 99);  // lowest priced cell of the newest second
  EXPECT_EQ(*c9.last_key, 101);
  EXPECT_EQ(md.columns[8].buy_total, 9u);
  EXPECT_EQ(md.max_cell_volume, 9u);
  const auto r100 = std::find(md.row_keys.begin(), md.row_keys.end(), 100) - md.row_keys.begin();
  EXPECT_EQ(md.cells[r100][9].buy, 4u);
  EXPECT_EQ(md.cells[r100][8].buy, 9u);
  // Profile over the last hour: row 100 holds 13, the point of control.
  ASSERT_TRUE(md.profile_poc);
  EXPECT_EQ(*md.profile_poc, static_cast<uint64_t>(r100));
  EXPECT_EQ(md.profile[r100], 13u);
}

TEST(BubbleDomModel, ProfileTieGoesToTheHigherRow) {
  core::MarketState m = market(100, 101);
  Build b;
  b.s.profile_period_sec = 600;
  print(m, 990, 1.00, 3, 1);
  print(m, 990, 1.01, 3, 0);
  const BubbleDomModel md = b(m);
  ASSERT_TRUE(md.profile_poc);
  EXPECT_EQ(md.row_keys[*md.profile_poc], 101);
  EXPECT_EQ(md.profile_max, 3u);
}

TEST(BubbleDomModel, RowForPrice) {
  // Tick 0.5: rows 100.0, 100.5, ... are exact, and so is the half-way price.
  core::MarketState m("TEST", "");
  m.tick_size = 0.5;
  m.partial_book.bids[200 * 50000] = 5;
  m.partial_book.asks[201 * 50000] = 7;
  const BubbleDomModel md = Build{}(m);
  const auto r100 = static_cast<uint64_t>(std::find(md.row_keys.begin(), md.row_keys.end(), 200) - md.row_keys.begin());
  EXPECT_EQ(bubble_row_for_price(md, 200, 100.0), r100);
  EXPECT_EQ(bubble_row_for_price(md, 200, 100.25), r100 - 1);  // half-way: the upper row
  EXPECT_EQ(bubble_row_for_price(md, 200, 100.2), r100);
  EXPECT_EQ(bubble_row_for_price(md, 200, 50.0), std::nullopt);
  EXPECT_EQ(bubble_row_for_price(md, 200, std::nan("")), std::nullopt);
  EXPECT_EQ(bubble_row_for_price(md, 0, 1.00), std::nullopt);
}

TEST(BubbleDomModel, SmallPrintsMergeOnlyOnTheirRowAndSide) {
  auto bubble = [](uint64_t t, double price, uint32_t qty, uint8_t side) {
    BubbleBubble b;
    b.time = t;
    b.price = price;
    b.qty = qty;
    b.count = 1;
    b.side = side;
    return b;
  };
  std::vector<BubbleBubble> v{bubble(10, 1.0, 1, 1), bubble(10, 1.0, 1, 1), bubble(10, 1.01, 1, 1),
                              bubble(10, 1.01, 1, 0), bubble(12, 1.01, 1, 0), bubble(12, 1.01, 100, 0)};
  EXPECT_EQ(merge_small_bubbles(v, 100, false), 5u);
  EXPECT_EQ(v[0].qty, 2u);
  EXPECT_EQ(v[0].merged, 2);
  EXPECT_EQ(v[1].price, 1.01);
}

TEST(BubbleDomModel, KeyMovesWithTheMarket) {
  core::MarketState m = market(100, 101);
  Build b;
  const BubbleBuildInputs in{b.s, {}, b.tape, 1, 0, 40, 1000, 10, 0, nullptr};
  const BubbleDomModelKey k1 = bubble_model_key(m, in);
  EXPECT_EQ(k1, bubble_model_key(m, in));
  m.revision++;
  EXPECT_NE(k1, bubble_model_key(m, in));
}


// Points of control of random histories, narrow and wide, against per-key sums in a map:
// the largest sum, a tie to the higher key.
TEST(BubbleDomModel, PointsOfControlEqualPerKeySumsOnRandomHistories) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 40; ++round) {
    core::MarketState m = market(200000, 200001);
    Build b;
    b.now = 1000 * 60 + 30;
    const bool wide = round % 4 == 3;
    const int64_t spread = wide ? 200000 : 30 + round;
    std::array<std::map<int64_t, uint64_t>, kBubbleColumns> want;
    const uint64_t first = 60000 - 9 * 300;
    std::vector<uint64_t> times(400);
    for (uint64_t& t : times) t = first + rng() % (10 * 300);
    std::sort(times.begin(), times.end());  // prints arrive in time order
    for (const uint64_t t : times) {
      const int64_t key = 200000 - spread / 2 + static_cast<int64_t>(rng() % static_cast<uint64_t>(spread));
      const uint32_t qty = 1 + static_cast<uint32_t>(rng() % 9);
      print(m, t, static_cast<double>(key) / 100.0, qty, static_cast<uint8_t>(rng() % 2));
      want[(t - first) / 300][key] += qty;
    }
    const BubbleDomModel md = b(m);
    for (size_t c = 0; c < kBubbleColumns; ++c) {
      uint64_t best = 0;
      int64_t best_key = 0;
      for (const auto& [k, v] : want[c])
        if (v >= best) best = v, best_key = k;
      EXPECT_EQ(md.columns[c].poc_volume, best) << round << " column " << c;
      const RowRef r = md.columns[c].poc_row;
      if (r.found) EXPECT_EQ(md.row_keys[r.index], best_key) << round << " column " << c;
      else EXPECT_TRUE(std::find(md.row_keys.begin(), md.row_keys.end(), best_key) == md.row_keys.end());
    }
  }
}

// What the columns feed: the columns themselves, the cells with their imbalance marks, the
// largest cell and the iceberg marks.
void expect_same_columns(const BubbleDomModel& got, const BubbleDomModel& want, const std::string& what) {
  ASSERT_EQ(got.row_keys, want.row_keys) << what;
  for (size_t c = 0; c < kBubbleColumns; ++c) EXPECT_EQ(got.columns[c], want.columns[c]) << what << " column " << c;
  EXPECT_EQ(got.cells, want.cells) << what;
  EXPECT_EQ(got.max_cell_volume, want.max_cell_volume) << what;
  EXPECT_EQ(got.iceberg_marks, want.iceberg_marks) << what;
}

// A panel's builds with its kept columns against builds from nothing, over random histories
// that change as a live market does: prints into the newest second and new seconds, a backfill
// into older seconds, time moving on past column ends, scrolling, the scroll back through
// history, another row step and another column length.
TEST(BubbleDomModel, IncrementalBuildEqualsTheFullBuildOnRandomHistories) {
  std::mt19937_64 rng(23);
  for (int round = 0; round < 12; ++round) {
    core::MarketState m = market(200000, 200001);
    Build b;
    b.s.iceberg_detect = true;
    b.s.iceberg_min_visible = 1;
    b.s.imbalance_ratio = 2;
    b.rows = 60;
    uint64_t now = 60000 + rng() % 300;
    const int64_t spread = round % 3 == 2 ? 400000 : 20 + round * 7;  // a wide one sorts its keys
    const auto random_print = [&](uint64_t t) {
      const int64_t key = 200000 - spread / 2 + static_cast<int64_t>(rng() % static_cast<uint64_t>(spread));
      return core::TradePrint{t, static_cast<double>(key) / 100.0 + static_cast<double>(rng() % 4) * 0.0025,
                              1 + static_cast<uint32_t>(rng() % 9), static_cast<uint8_t>(rng() % 2)};
    };
    for (uint64_t t = now - 3000; t <= now; t += 1 + rng() % 3)
      for (uint64_t k = 1 + rng() % 5; k > 0; --k) korvid::testing::second_buckets_push_print(m.second_buckets, random_print(t));
    BubbleColumnCache cache;
    uint32_t group = 1;
    uint64_t back = 0;
    for (int step = 0; step < 60; ++step) {
      const uint64_t what = rng() % 10;
      if (what < 4) {
        korvid::testing::second_buckets_push_print(m.second_buckets, random_print(now));
      } else if (what == 4) {
        now += 1 + rng() % 200;  // columns end, the window moves on
        korvid::testing::second_buckets_push_print(m.second_buckets, random_print(now));
      } else if (what == 5) {
        // A backfill: prints into seconds inside the window, some new, some kept.
        std::vector<core::TradePrint> late;
        for (int i = 0; i < 3; ++i) late.push_back(random_print(now - rng() % 2800));
        std::sort(late.begin(), late.end(), [](const auto& x, const auto& y) { return x.time < y.time; });
        core::second_buckets_merge_prints(m.second_buckets, late);
      } else if (what == 6) {
        b.scroll = static_cast<int32_t>(rng() % 41) - 20;
      } else if (what == 7) {
        back = rng() % 4;
      } else if (what == 8) {
        group = 1 + static_cast<uint32_t>(rng() % 3);
      } else {
        b.s.footprint_sec = std::array<uint64_t, 3>{60, 300, 900}[rng() % 3];
        b.s.show_poc = rng() % 4 != 0;
      }
      ++m.revision;
      const BubbleBuildInputs in{b.s, {}, b.tape, group, b.scroll, b.rows, now, 10, back, nullptr};
      const std::string what_text = "round " + std::to_string(round) + " step " + std::to_string(step);
      expect_same_columns(bubble_dom_build_rows(m, in, cache), build_fresh(m, in), what_text);
    }
  }
}

// Only the columns whose seconds changed are read again.
TEST(BubbleDomModel, KeptColumnsAreReadOnlyWhenTheirSecondsChange) {
  core::MarketState m = market(100, 101);
  Build b;
  const uint64_t now = 60000 + 30;  // columns of 300 s, the newest from 60000
  for (uint64_t t = now - 2900; t <= now; t += 10) print(m, t, 1.00, 2, 1);
  const BubbleBuildInputs in{b.s, {}, b.tape, 1, 0, b.rows, now, 10, 0, nullptr};
  BubbleColumnCache cache;
  (void)bubble_dom_build_rows(m, in, cache);
  EXPECT_EQ(cache.reads, 10u);
  print(m, now, 1.01, 3, 0);
  (void)bubble_dom_build_rows(m, in, cache);
  EXPECT_EQ(cache.reads, 11u) << "a new print reads the newest column only";
  (void)bubble_dom_build_rows(m, in, cache);
  EXPECT_EQ(cache.reads, 11u) << "nothing changed";
  core::second_buckets_merge_prints(m.second_buckets, {core::TradePrint{now - 1000, 0.99, 4, 0}});
  const BubbleDomModel md = bubble_dom_build_rows(m, in, cache);
  EXPECT_EQ(cache.reads, 12u) << "a backfill reads its column again";
  EXPECT_EQ(md.columns[5].sell_total, 4u);
  const BubbleBuildInputs later{b.s, {}, b.tape, 1, 0, b.rows, now + 300, 10, 0, nullptr};
  (void)bubble_dom_build_rows(m, later, cache);
  EXPECT_EQ(cache.reads, 13u) << "the window moved on by one column: only the new one is read";
}

}  // namespace
}  // namespace korvid::ui::panels::bubble
