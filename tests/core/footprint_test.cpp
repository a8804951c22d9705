/*
 * Prints are grouped into bars of price cells with buy and sell volume, from which the point of
 * control, value area and imbalances are derived. The tests check those derivations on small
 * hand-made cells, then check that the different ways of building bars agree: print by print, in
 * runs, from keyed or stored prints, from second buckets and from maps. Prices in cells are
 * integer keys, with 100000 units to 1.0, and cells are kept in ascending price order.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "korvid/core/footprint.h"
#include "korvid/core/footprint_accumulator.h"
#include "korvid/core/price.h"
#include "korvid/core/market.h"
#include "support/second_buckets.h"

namespace korvid::core {
namespace {

// Cells at prices 1, 2, 3, ... with the given (buy, sell).
std::vector<FootprintCell> cells_of(std::initializer_list<std::pair<uint64_t, uint64_t>> vols) {
  std::vector<FootprintCell> out;
  uint64_t p = 1;
  // A side with volume counts as one trade, so a bar's trade count equals the number of non-zero
  // sides given.
  for (auto [b, s] : vols) out.push_back({p++, b, s, b ? 1u : 0u, s ? 1u : 0u});
  return out;
}

FootprintBar bar_of(std::vector<FootprintCell> cells, uint32_t percent = 70) {
  FootprintBar b;
  b.cells = std::move(cells);
  footprint_bar_totals(b, percent);
  return b;
}

TEST(Footprint, PocPrefersHigherPriceOnTies) {
  // The volumes are 5, 9 and 9, so prices 2 and 3 tie and the higher one is taken.
  const FootprintBar b = bar_of(cells_of({{5, 0}, {4, 5}, {9, 0}}));
  EXPECT_EQ(b.poc, 3u);
  EXPECT_EQ(b.total, 23u);
  EXPECT_EQ(b.buy, 18u);
  EXPECT_EQ(b.trades, 4u);
  // A cell without volume is no point of control, so the optional results stay empty.
  const FootprintBar empty = bar_of(cells_of({{0, 0}}));
  EXPECT_FALSE(empty.poc);
  EXPECT_FALSE(empty.vah);
}

TEST(Footprint, ValueAreaTargets) {
  // 100 units in one cell: target decides whether neighbours are needed.
  const auto cells = cells_of({{10, 0}, {70, 0}, {20, 0}});
  struct Case {
    uint32_t percent;
    size_t lower, upper;
  };
  // The start cell holds 70 of the 100, which satisfies 70% and 0% by itself. 71% needs a
  // neighbour and takes the upper one, as 20 beats 10. 250% ends with all the cells.
  for (const Case& c : {Case{70, 1, 1}, Case{0, 1, 1}, Case{71, 1, 2}, Case{250, 0, 2}}) {
    const ValueArea va = footprint_value_area_expand(cells, 1, 100, c.percent);
    EXPECT_TRUE(va.found);
    EXPECT_EQ(va.lower, c.lower) << c.percent;
    EXPECT_EQ(va.upper, c.upper) << c.percent;
  }
  // Index 3 is past the last of the three cells, and a total of 0 leaves nothing to measure
  // against. Both report no area.
  EXPECT_FALSE(footprint_value_area_expand(cells, 3, 100, 70).found);
  EXPECT_FALSE(footprint_value_area_expand(cells, 1, 0, 70).found);
}

TEST(Footprint, ExpansionPrefersUpperAndSkipsEmpty) {
  const auto equal = cells_of({{5, 0}, {10, 0}, {5, 0}});
  const ValueArea va = footprint_value_area_expand(equal, 1, 20, 70);  // target 14
  EXPECT_EQ(va.lower, 1u);
  EXPECT_EQ(va.upper, 2u);
  const auto holes = cells_of({{0, 0}, {10, 0}, {0, 0}, {50, 0}});
  // Both neighbours of the start are empty, so the expansion stops there. The 50 units two cells
  // up are not reached, even though the target of 60 is missed.
  const ValueArea short_va = footprint_value_area_expand(holes, 1, 60, 100);
  EXPECT_TRUE(short_va.found);
  EXPECT_EQ(short_va.lower, 1u);
  EXPECT_EQ(short_va.upper, 1u);
}

TEST(Footprint, RankedValueArea) {
  const auto cells = cells_of({{1, 0}, {10, 0}, {1, 0}, {10, 0}});
  // Cells are taken by volume, and the higher price goes first on a tie, so index 3 alone covers
  // 9. For 11 the equal cell at index 1 is needed too, and the area spans everything between them.
  ValueArea va = footprint_value_area_ranked(cells, 22, 40);  // target 9
  EXPECT_EQ(va.lower, 3u);
  EXPECT_EQ(va.upper, 3u);
  va = footprint_value_area_ranked(cells, 22, 50);  // target 11
  EXPECT_EQ(va.lower, 1u);
  EXPECT_EQ(va.upper, 3u);
  FootprintProfile p;
  p.cells = cells;
  footprint_profile_finish(50, 1, p);
  EXPECT_EQ(p.val, 2u);
  EXPECT_EQ(p.vah, 4u);
}

TEST(Footprint, Imbalances) {
  struct Case {
    uint64_t min_diff;
    std::vector<uint8_t> codes;
  };
  // sell 100 below, buy 300 above, ratio 300%.
  FootprintBar b;
  b.cells = {{1, 0, 100, 0, 1}, {2, 300, 0, 1, 0}};
  // Code 1 marks a buy imbalance, 0 a sell imbalance and 2 none. Buy 300 against sell 100 one cell
  // below meets 300%, but their difference of 200 fails a minimum of 250.
  for (const Case& c : {Case{0, {2, 1}}, Case{250, {2, 2}}}) {
    std::vector<uint8_t> out;
    footprint_imbalances(b, 300, c.min_diff, out);
    EXPECT_EQ(out, c.codes) << c.min_diff;
  }
  // Both directions at one cell: the larger difference wins.
  FootprintBar both;
  // The middle cell qualifies both ways: buy 50 over sell 10 below differs by 40, sell 200 over
  // buy 20 above by 180, so sell wins.
  both.cells = {{1, 0, 10, 0, 1}, {2, 50, 200, 1, 1}, {3, 20, 0, 1, 0}};
  std::vector<uint8_t> out;
  footprint_imbalances(both, 100, 0, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{2, 0, 2}));
  FootprintBar one;
  one.cells = {{1, 5, 5, 1, 1}};
  // A lone cell has no neighbour to compare with. The vector still holds earlier results, which
  // the call must replace.
  footprint_imbalances(one, 100, 0, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{2}));
}

TEST(Footprint, StepFromTickAndGroup) {
  EXPECT_EQ(footprint_step(0.5, 4), 200000u);
  EXPECT_EQ(footprint_step(0.0, 1), 1u);
  EXPECT_EQ(footprint_step(std::nan(""), 3), 3u);
  // The group is capped at 100: 0.01 * 100 is 1.0, or 100000 units. Below, a group of 0 counts as
  // 1, and above, a tick of 0 or NaN counts as one unit.
  EXPECT_EQ(footprint_step(0.01, 500), 100000u);
  EXPECT_EQ(footprint_step(0.01, 0), 1000u);
}

TEST(Footprint, CellsAddRoundsDownAndMerges) {
  std::vector<FootprintCell> cells;
  footprint_cells_add(cells, 1050, 1, 0, 1, 0, 100);
  footprint_cells_add(cells, 900, 0, 2, 0, 1, 100);
  // 1099 rounds down to 1000 and joins the cell made from 1050. The buy volume of 1 plus the
  // maximum saturates instead of wrapping.
  footprint_cells_add(cells, 1099, UINT64_MAX, 0, 1, 0, 100);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].price, 900u);
  EXPECT_EQ(cells[1], (FootprintCell{1000, UINT64_MAX, 0, 2, 0}));
}

// The accumulator adds runs of prints at one price at once; its bars must be those of
// adding every print by itself.
TEST(Footprint, AccumulatorEqualsPrintByPrint) {
  const uint64_t ws = 1000;
  const std::vector<FootprintPrint> prints = {
      {990, 10.0, 1, 1},   {995, 10.0, 2, 0},  {1000, 10.0, 3, 1},  // before the window: its first bar
      {1059, 10.0, 4, 1},  {1060, 10.0, 5, 1},                      // a run across a bar edge
      {1061, 10.04, 6, 0}, {1061, 10.01, 7, 1}, {1062, 10.0, 8, 0},  // one cell, other raw prices
      {1130, 10.2, 9, 1},  {1070, 10.2, 10, 0}, {1070, 10.2, 11, 1},  // back to an earlier bar
      {1071, 10.2, UINT32_MAX, 1}, {1072, 10.2, UINT32_MAX, 1},     // sums near saturation
      {1190, 9.9, 1, 0},   {1190, 9.9, 1, 0},   {1190, 10.3, 1, 1},
  };
  // Cuts at 0 and at the end make one call empty. The cut at 11 splits the buys at 10.2 between
  // times 1070 and 1071, so the second call has to continue a cell begun in the first.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{11}, prints.size()}) {
    FootprintAccumulator acc = footprint_accumulator_new(ws, 60, 0.05);
    footprint_add_prints(acc, std::span(prints).first(cut), 70);
    footprint_add_prints(acc, std::span(prints).subspan(cut), 70);
    std::map<uint64_t, std::vector<FootprintCell>> want;
    for (const auto& p : prints) {
      // Bars start at multiples of 60, but not before the window: 990 rounds down to 960 and goes
      // to the bar at 1000, while 1070 goes to 1020.
      const uint64_t start = std::max(p.time - p.time % 60, ws);
      footprint_cells_add(want[start], price_key(p.price), p.side ? p.qty : 0, p.side ? 0 : p.qty, p.side ? 1 : 0,
                          p.side ? 0 : 1, acc.tick_units);
    }
    EXPECT_EQ(acc.bars, want) << "split at " << cut;
    // Prints whose keys the caller worked out give the same bars.
    std::vector<FootprintKeyedPrint> keyed;
    for (const auto& p : prints) keyed.push_back({p.time, price_key(p.price), p.qty, p.side});
    FootprintAccumulator by_key = footprint_accumulator_new(ws, 60, 0.05);
    footprint_add_keyed_prints(by_key, std::span(keyed).first(cut));
    footprint_add_keyed_prints(by_key, std::span(keyed).subspan(cut));
    EXPECT_EQ(by_key.bars, want) << "keyed, split at " << cut;
    // And so do store prints, whose price is the key.
    std::vector<Print> stored;
    for (const auto& p : prints) {
      stored.push_back({static_cast<int64_t>(p.time), static_cast<int64_t>(price_key(p.price)), p.qty, p.side});
    }
    FootprintAccumulator by_store = footprint_accumulator_new(ws, 60, 0.05);
    footprint_add_store_prints(by_store, std::span(stored).first(cut));
    footprint_add_store_prints(by_store, std::span(stored).subspan(cut));
    EXPECT_EQ(by_store.bars, want) << "store prints, split at " << cut;
  }
}

TEST(Footprint, BarsFromBucketsSkipsGaps) {
  SecondBucketRing ring;
  for (uint64_t t : {30u, 70u, 130u, 200u, 250u}) korvid::testing::second_buckets_push_print(ring, {t, 2.0, 1, 1});
  // Bars at 60 and 180: the bucket at 130 falls between them, 30 and 250 outside the range.
  std::vector<FootprintBar> out(5);
  footprint_bars_from_buckets(ring, 60, 0.01, 1, 70, {{60, 0, 0, 0, 0, 0, 0}, {180, 0, 0, 0, 0, 0, 0}}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].total, 1u);
  EXPECT_EQ(out[1].total, 1u);
  EXPECT_EQ(out[1].poc, 200000u);
}

TEST(Footprint, RefreshRebuildsFinishedOrLarger) {
  std::vector<FootprintBar> sources = {bar_of(cells_of({{5, 5}})), bar_of(cells_of({{2, 0}}))};
  sources[0].time = 0;
  sources[1].time = 60;
  std::vector<FootprintBar> targets = {bar_of(cells_of({{1, 0}})), bar_of(cells_of({{9, 0}}))};
  targets[0].time = 0;
  targets[1].time = 60;
  // now = 100: bar 0 is over (rebuilt), bar 60 is open and its source is not larger (kept).
  EXPECT_EQ(footprint_bars_refresh(targets, sources, 1, 70, 60, 100), 1u);
  EXPECT_EQ(targets[0].total, 10u);
  EXPECT_EQ(targets[1].total, 9u);
  sources[1] = bar_of(cells_of({{20, 0}}));
  sources[1].time = 60;
  // The finished bar is rebuilt again although its source is unchanged. The open one follows now
  // that its source has grown from 2 to 20, past the 9 held.
  EXPECT_EQ(footprint_bars_refresh(targets, sources, 1, 70, 60, 100), 2u);
  EXPECT_EQ(targets[1].total, 20u);
}

TEST(Footprint, ProfileFromBarsAndBuckets) {
  FootprintBar a, b;
  a.cells = {{105, 1, 0, 1, 0}, {210, 2, 0, 1, 0}};
  b.cells = {{101, 0, 3, 0, 1}, {330, 4, 0, 1, 0}};
  FootprintProfile p;
  // Set beforehand so that the check below can see the rebuild clear it.
  p.flag_a = true;
  footprint_profile_from_bars({a, b}, 100, 70, p);
  ASSERT_EQ(p.cells.size(), 3u);
  EXPECT_EQ(p.cells[0], (FootprintCell{100, 1, 3, 1, 1}));
  EXPECT_EQ(p.total, 10u);
  // Cells 100 and 300 both hold 4 units, and the tie again goes to the higher price.
  EXPECT_EQ(p.poc, 300u);
  EXPECT_FALSE(p.flag_a);
  SecondBucketRing ring;
  korvid::testing::second_buckets_push_print(ring, {10, key_price(150), 5, 1});
  korvid::testing::second_buckets_push_print(ring, {20, key_price(150), 5, 1});
  // The end of the range is exclusive: the bucket at 10 adds 5 to the buy of 1, and the one at 20
  // is left out.
  footprint_profile_add_buckets(ring, 0, 20, 70, p);
  EXPECT_EQ(p.cells[0].buy, 6u);
  EXPECT_EQ(p.total, 15u);
}

TEST(Footprint, BarsFromMap) {
  std::map<uint64_t, std::vector<FootprintCell>> m;
  m[60] = {};
  m[120] = {};
  // Bars whose cell list is empty are dropped, so this map yields none.
  EXPECT_TRUE(footprint_bars_from_map_copy(m, 70).empty());
  m[180] = cells_of({{1, 1}});
  const auto copy = footprint_bars_from_map_copy(m, 70);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].time, 180u);
  // Moving comes last because it gives up the map. The copy before it must have left the cells in
  // place for this to give the same bar.
  const auto moved = footprint_bars_from_map(std::move(m), 70);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].total, 2u);
}

}  // namespace
}  // namespace korvid::core
