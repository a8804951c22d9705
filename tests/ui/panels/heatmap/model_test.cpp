/*
 * Builds small order-book histories in memory, rebuilds the heatmap model from them and compares
 * its cells, window, price range and colour scale with numbers worked out by hand. A history is a
 * base book plus timed records of changed levels; a rebuild replays the records over the base into
 * a grid of time columns and price rows. The view test goes one layer up and checks when an update
 * rebuilds, pauses or follows live data. The last test drives a long random history through a
 * model that is kept between steps and demands the same result as a model built from nothing.
 */
#include <random>

#include <gtest/gtest.h>

#include "korvid/core/price.h"
#include "korvid/ui/panels/heatmap/model.h"

namespace korvid::ui::panels::heatmap {
namespace {

using core::BookRecord;
using core::LevelHistory;
using core::LevelQty;
using core::price_key;

TEST(HeatmapModel, ResolutionAndRows) {
  // The nearest step is taken and a tie goes up: 3 lies 2 from both 1 and 5 and gives 5, while 37
  // is 22 from 15 but 23 from 60 and gives 15. Values outside the steps end at 1 or 60.
  const std::pair<uint64_t, uint64_t> snaps[] = {{3, 5}, {10, 15}, {37, 15}, {38, 60}, {0, 1}, {1, 1}, {100, 60}, {7, 5}};
  for (auto [in, want] : snaps) EXPECT_EQ(model::heatmap_snap_resolution(in), want) << in;
  // A row takes 3 px times the scale, rounded: 200 / 3 = 66.7 gives 67 and 200 / 6 = 33.3 gives
  // 33. The result is held to 16..512; a NaN height gives the lower limit and a NaN scale counts
  // as 1.
  EXPECT_EQ(heatmap_rows_for(200, 1), 67u);
  EXPECT_EQ(heatmap_rows_for(200, 2), 33u);
  EXPECT_EQ(heatmap_rows_for(30, 1), 16u);
  EXPECT_EQ(heatmap_rows_for(10000, 1), 512u);
  EXPECT_EQ(heatmap_rows_for(NAN, 1), 16u);
  EXPECT_EQ(heatmap_rows_for(300, NAN), 100u);
}

LevelQty level(double price, uint64_t bid, uint64_t ask) { return LevelQty{price_key(price), bid, ask}; }

// Base book: bid 99.99 x 5, ask 100.01 x 7 and an ask exactly at the top of the 16 rows.
LevelHistory fixture() {
  // A record carries the new quantities of a level, not differences, so 99.99 goes from the base 5
  // to 6 at 1004, and zero on both sides at 1007 removes it.
  LevelHistory h;
  for (const LevelQty& q : {level(99.99, 5, 0), level(100.01, 0, 7), level(100.08, 0, 9)}) h.base_levels[q.price] = q;
  h.mid_price = 100.00;
  h.records.push_back(BookRecord{100.0, {level(99.99, 6, 0)}, 1004, 0});
  h.records.push_back(BookRecord{100.0, {level(100.02, 0, 3)}, 1005, 0});
  h.records.push_back(BookRecord{100.0, {level(99.99, 0, 0)}, 1007, 0});
  h.last_price_points = {{1004, 100.0}, {1005, 100.01}, {1005, 100.02}, {1007, 99.99}};
  return h;
}

// With 16 rows around 100.00 the range begins 8 rows below row 10000, at 9992, and its last row is
// 10007.
HeatmapRebuild inputs(uint32_t columns = 8) {
  HeatmapRebuild in;
  in.columns = columns;
  in.rows = 16;
  in.reference = price_key(100.00);
  return in;
}

TEST(HeatmapModel, RebuildFromASmallHistory) {
  const LevelHistory h = fixture();
  HeatmapModel m;
  heatmap_rebuild(m, h, h.last_price_points, inputs());
  // The window ends at the newest record, and 8 columns of one second reach back to 1000. The span
  // counts both ends of the history: 1007 - 1004 + 1 = 4.
  EXPECT_EQ(m.window_start, 1000u);
  EXPECT_EQ(m.window_end, 1007u);
  EXPECT_EQ(m.history_span, 4u);
  EXPECT_EQ(m.base_row, 9992u);
  EXPECT_DOUBLE_EQ(m.bottom_price, 99.92);
  EXPECT_DOUBLE_EQ(m.top_price, 100.08);
  EXPECT_TRUE(m.live_edge);
  ASSERT_EQ(m.columns.size(), 8u);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m.columns[c].cell_count, 0u) << c;  // before the first record
  using C = HeatmapCell;
  // The last number of a cell grows along its row: 10001 goes 1, 2, 3, 4 over columns 4 to 7. It
  // starts at 1 in column 4 even though the level already stood in the base book.
  const std::vector<C> want = {
      C{9999, 6, 0, 4, 1},  C{10001, 0, 7, 4, 1},                          //
      C{9999, 6, 0, 5, 2},  C{10001, 0, 7, 5, 2}, C{10002, 0, 3, 5, 1},    //
      C{9999, 6, 0, 6, 3},  C{10001, 0, 7, 6, 3}, C{10002, 0, 3, 6, 2},    // no record: the book stands
      C{10001, 0, 7, 7, 4}, C{10002, 0, 3, 7, 3},                          // 99.99 removed
  };
  EXPECT_EQ(m.cells, want);  // the ask at 100.08 is the range's upper bound: in no cell
  // Cells lie in one array ordered by column, and a column is a slice of it: column 4 owns cells 0
  // and 1, so column 5 starts at 2 and holds 3.
  EXPECT_EQ(m.columns[5].first_cell, 2u);
  EXPECT_EQ(m.columns[5].cell_count, 3u);
  const std::vector<HeatmapPricePoint> points = {{100.0, 4}, {100.02, 5}, {99.99, 7}};
  EXPECT_EQ(m.price_points, points);  // the later trade of a bucket wins
  EXPECT_EQ(m.scale_max, 7u);         // totals 6 7 6 7 3 6 7 3 7 3: index round(9 x 0.95) = 9
}

TEST(HeatmapModel, PercentileOfTheCellTotals) {
  LevelHistory h;
  h.records.push_back(BookRecord{100.0, {level(100.00, 10, 0), level(100.01, 0, 20), level(100.02, 30, 0)}, 1007, 0});
  // Totals are 10, 20 and 30, so 95 picks index round(2 x 0.95) = 2 and 50 picks index 1. A
  // percentile of 10 would pick index 0 and give 10 if used as it is; the wanted 20 shows that low
  // values are raised. NaN must still give a usable scale.
  for (auto [p, want] : {std::pair{95.0f, 30u}, {50.0f, 20u}, {NAN, 30u}, {10.0f, 20u}}) {
    HeatmapModel m;
    HeatmapRebuild in = inputs();
    in.percentile = p;
    heatmap_rebuild(m, h, {}, in);
    EXPECT_EQ(m.scale_max, want) << p;
  }
}

TEST(HeatmapModel, ScrollIsClampedToTheHistory) {
  LevelHistory h = fixture();
  // These records stretch the history to 1004..1019, 16 seconds for 8 columns, so at most 16 - 8 =
  // 8 columns can be scrolled. The window then ends at 1011 and starts exactly at the first
  // record.
  for (uint64_t t = 1008; t < 1020; ++t) h.records.push_back(BookRecord{100.0, {level(100.0, t, 0)}, t, 0});
  HeatmapModel m;
  HeatmapRebuild in = inputs();
  in.scroll = 1000;
  heatmap_rebuild(m, h, {}, in);
  EXPECT_EQ(m.history_span, 16u);
  EXPECT_EQ(m.scroll_applied, 8u);
  EXPECT_EQ(m.window_end, 1019u - 8);
  EXPECT_FALSE(m.live_edge);
}

TEST(HeatmapView, SkipsRebuildsAndFollowsItsStates) {
  LevelHistory h = fixture();
  settings::HeatmapSettings s;
  s.pause_on_open = true;
  HeatmapView v;
  heatmap_update(v, "BTCUSDT", &h, 1, s, 2, 0.01, 48, 8);
  EXPECT_TRUE(v.paused);
  EXPECT_FALSE(v.live);
  EXPECT_TRUE(v.frozen);  // pinned at the end of the first model with cells
  EXPECT_EQ(v.frozen_end, 1007u);
  EXPECT_EQ(v.reference, price_key(100.00));
  // The first update builds the model and pins the window end afterwards, so the pin is new input
  // for the second update. Only the third call sees the same inputs as the one before.
  const uint64_t counter = v.model.rebuild_counter;
  heatmap_update(v, "BTCUSDT", &h, 1, s, 2, 0.01, 48, 8);
  EXPECT_EQ(v.model.rebuild_counter, counter + 1);  // the frozen mark changed the inputs once
  heatmap_update(v, "BTCUSDT", &h, 1, s, 2, 0.01, 48, 8);
  EXPECT_EQ(v.model.rebuild_counter, counter + 1);  // then nothing changed
  h.records.push_back(BookRecord{100.0, {level(100.0, 1, 0)}, 1030, 0});
  heatmap_update(v, "BTCUSDT", &h, 2, s, 2, 0.01, 48, 8);
  EXPECT_EQ(v.model.window_end, 1007u);  // paused: the window stays
  // The setting still asks for a pause on opening, yet a change of instrument clears both the
  // pause and the pinned end, so the window jumps to the record at 1030.
  heatmap_update(v, "ETHUSDT", &h, 2, s, 2, 0.01, 48, 8);
  EXPECT_TRUE(v.live);  // another instrument follows live data
  EXPECT_FALSE(v.paused);
  EXPECT_EQ(v.model.window_end, 1030u);
  heatmap_update(v, "ETHUSDT", nullptr, 0, s, 2, 0.01, 48, 8);
  EXPECT_TRUE(v.model.cells.empty());
}

// Records added at random the way the market core adds them: merged within a second, folded
// into the base levels beyond the bound; after each, the kept-columns rebuild must equal a full one.
TEST(HeatmapModel, IncrementalRebuildEqualsAFullRebuild) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    LevelHistory h;
    for (int i = -10; i <= 10; ++i) {
      // The sum is shifted by 10000 so that the value cast to unsigned is never negative: i = -10
      // casts 0 and ends at 9990000.
      const uint64_t p = 10000000 + static_cast<uint64_t>(i * 1000 + 10000) - 10000;
      h.base_levels[p] = LevelQty{p, i < 0 ? 5u : 0u, i >= 0 ? 5u : 0u};
    }
    h.mid_price = 100.0;
    HeatmapModel kept;
    uint64_t t = 5000;
    const uint32_t columns = 8 + rng() % 20;
    const uint32_t group = 1 + rng() % 3;
    const uint64_t resolution = std::array<uint64_t, 3>{1, 1, 5}[rng() % 3];
    const size_t bound = 20 + rng() % 40;
    const float percentile = std::array<float, 5>{50, 80, 95, 99, 100}[seed % 5];
    // A spread of 3 yields quantities 0, 1 and 2, so many totals tie around the percentile; 1000
    // makes ties rare.
    const uint32_t spread = seed % 2 ? 3 : 1000;  // equal quantities (runs) or mostly distinct ones
    for (int step = 0; step < 400; ++step) {
      const uint32_t move = rng() % 10;
      // Seven steps in ten keep the same second and so exercise merging; the others move on by 1
      // or 2 seconds, or by up to 12, which leaves columns without a record.
      if (move >= 7) t += 1 + rng() % (move == 9 ? 12 : 2);
      BookRecord r{100.0 + (rng() % 5) * 0.01, {}, t, 0};
      // The limit is drawn again before each pass, so a record gets between 1 and 6 changes, with
      // small counts more likely.
      for (int k = 0; k < 1 + static_cast<int>(rng() % 6); ++k) {
        const int64_t off = static_cast<int64_t>(rng() % 41) - 20;
        const uint64_t p = static_cast<uint64_t>(10000000 + off * 1000);
        const bool gone = rng() % 5 == 0;
        // The comparison multiplies one side by zero, keeping bids below the centre and asks from
        // it upwards. A drawn quantity of 0 also removes the level.
        r.changes.push_back(LevelQty{p, gone ? 0 : rng() % spread * (off < 0), gone ? 0 : rng() % spread * (off >= 0)});
      }
      if (!h.records.empty() && h.records.back().time == t) {
        for (const LevelQty& c : r.changes) {
          auto& ch = h.records.back().changes;
          auto it = std::find_if(ch.begin(), ch.end(), [&](const LevelQty& q) { return q.price == c.price; });
          if (it != ch.end()) *it = c;
          else ch.push_back(c);
        }
        h.records.back().mid = r.mid;
      } else {
        h.records.push_back(r);
        if (h.records.size() > bound) {
          // The oldest record goes into the base before it is dropped; otherwise the book under
          // the remaining records would lose its changes.
          for (const LevelQty& c : h.records.front().changes) {
            if (c.bid == 0 && c.ask == 0) h.base_levels.erase(c.price);
            else h.base_levels[c.price] = c;
          }
          h.records.pop_front();
        }
      }
      h.mid_price = r.mid;
      h.last_price_points.push_back({t, 100.0 + (rng() % 9) * 0.01});
      if (h.last_price_points.size() > bound) h.last_price_points.pop_front();
      ++h.history_revision;
      HeatmapRebuild in;
      in.history_version = h.history_revision;
      in.resolution = resolution;
      in.columns = columns;
      in.group = group;
      in.rows = 16 + rng() % 3 * 8;
      // The random height of 16, 24 or 32 rows survives only at steps 0, 50, 100 and so on. The
      // steady 24 in between lets the kept model reuse its columns.
      if (step % 50 != 0) in.rows = 24;
      in.reference = price_key(100.0);
      in.percentile = percentile;
      heatmap_rebuild(kept, h, h.last_price_points, in);
      // A fresh model with the same inputs and reuse switched off is the reference for this step.
      HeatmapModel full;
      in.allow_incremental = false;
      heatmap_rebuild(full, h, h.last_price_points, in);
      ASSERT_EQ(kept.cells, full.cells) << "seed " << seed << " step " << step;
      ASSERT_EQ(kept.columns, full.columns) << "seed " << seed << " step " << step;
      ASSERT_EQ(kept.price_points, full.price_points);
      ASSERT_EQ(kept.scale_max, full.scale_max) << "seed " << seed << " step " << step;
      std::vector<uint64_t> totals;  // the scale as its definition has it: the percentile of every total
      for (const HeatmapCell& c : full.cells) totals.push_back(c.bid + c.ask);
      if (!totals.empty()) {
        const size_t k = std::min<size_t>(totals.size() - 1, static_cast<size_t>(std::llround(
                                                                 (totals.size() - 1) * static_cast<double>(percentile) / 100)));
        std::nth_element(totals.begin(), totals.begin() + static_cast<ptrdiff_t>(k), totals.end());
        ASSERT_EQ(full.scale_max, std::max<uint64_t>(totals[k], 1)) << "seed " << seed << " step " << step;
      }
      ASSERT_EQ(kept.window_start, full.window_start);
      ASSERT_EQ(kept.history_span, full.history_span);
    }
    // Equality alone would also hold if the kept model were rebuilt in full at each step, so the
    // counters must prove that columns were reused and shifted.
    EXPECT_GT(kept.incremental_rebuilds, 50u) << seed;
    EXPECT_GT(kept.shifted_rebuilds, 10u) << seed;
  }
}

}  // namespace
}  // namespace korvid::ui::panels::heatmap
