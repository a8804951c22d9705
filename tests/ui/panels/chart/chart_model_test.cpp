/*
 * Exercises the chart's data side without drawing: how bars, price range, indicator averages and
 * footprint columns are built, and how scroll and zoom state changes. Some tests call the build
 * step directly with a hand-made request, while others go through a view state and
 * chart_model_refresh, which may reuse what the view's last build left. That reuse is checked by
 * carrying one model through a run of edits and comparing it with a model built from nothing on
 * the same inputs. View commands alter the scroll offset, future slots, follow flag or zoom, and a
 * later refresh turns those into the bars in view.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "korvid/core/market.h"
#include "korvid/ui/panels/chart/model.h"
#include "support/second_buckets.h"

namespace korvid::ui::panels::chart {
namespace {

// Builds bars one period apart whose open cycles through 100 to 106, so neighbouring bars differ
// and an average over them moves. Volume is 10 + i, which makes each bar distinct. With current
// set, the last bar goes to s.current instead of s.closed: n = 300 gives 299 closed bars and one
// current. With n = 0 both stay empty.
core::BarSeries series_of(size_t n, uint64_t start = 60'000, uint64_t period = 60, bool current = true) {
  core::BarSeries s;
  s.period = period;
  for (size_t i = 0; i < n; ++i) {
    const double p = 100 + static_cast<double>(i % 7);
    Bar b{start + i * period, p, p + 2, p - 1, p + 1, 10 + i, 1};
    if (current && i + 1 == n)
      s.current = b;
    else
      s.closed.push_back(b);
  }
  return s;
}

// The input holds pointers to the series and settings, so both must outlive the refresh call that
// reads it. The symbol is static for the same reason: its address stays valid after the return,
// and successive calls name the same symbol. The caller supplies the revision by hand and must
// raise it when the bars change.
ChartRefreshInput input_of(const core::BarSeries& s, const settings::ChartSettings& cs, uint64_t rev, uint32_t visible) {
  static const std::string sym = "BTCUSDT";
  ChartRefreshInput in;
  in.symbol = &sym;
  in.series = &s;
  in.market_revision = rev;
  in.settings = &cs;
  in.visible = visible;
  in.tick = 0.5;
  return in;
}

// The scroll window of the build (offset request, bars, visible) against the Part's examples.
TEST(ChartModel, ScrollWindow) {
  struct Case {
    size_t bars;
    int32_t offset_request;
    uint32_t visible;
    uint32_t offset, future;
    uint64_t start, filled;
    bool live;
  } cases[] = {
      {30, 0, 100, 0, 0, 0, 30, true},
      {120, 50, 100, 20, 0, 0, 100, false},
      {120, -500, 100, 0, 99, 119, 1, false},
      {0, 0, 100, 0, 0, 0, 0, false},
  };
  // With 120 bars and 100 slots the furthest scroll back is 120 - 100 = 20, so a request of 50
  // becomes 20 and the window starts at bar 0. A request of -500 stops at 99 future slots, one
  // less than the slot count, which keeps the newest bar, index 119, in view. An empty series is
  // not live even at offset 0.
  for (const Case& c : cases) {
    const core::BarSeries s = series_of(c.bars);
    ChartBuildRequest r;
    r.series = &s;
    r.visible_slots = c.visible;
    r.offset_request = c.offset_request;
    ChartModel m;
    chart_rebuild(m, r);
    EXPECT_EQ(m.offset, c.offset) << c.bars << " " << c.offset_request;
    EXPECT_EQ(m.future, c.future) << c.bars << " " << c.offset_request;
    EXPECT_EQ(m.start, c.start) << c.bars << " " << c.offset_request;
    EXPECT_EQ(m.bars.size(), c.filled) << c.bars << " " << c.offset_request;
    EXPECT_EQ(m.live, c.live) << c.bars << " " << c.offset_request;
  }
}

TEST(ChartModel, PriceRanges) {
  // Flat bars at 10.0, tick 0.5: span 2.0, 10 % margins.
  core::BarSeries flat;
  flat.closed.push_back({60, 10, 10, 10, 10, 1, 1});
  ChartBuildRequest r;
  r.series = &flat;
  r.tick = 0.5;
  r.margin_top = r.margin_bottom = 0.1;
  ChartModel m;
  chart_rebuild(m, r);
  // The span of 2.0 only sizes the margins: each is 0.1 * 2.0 = 0.2, put around the one price 10.
  // The resulting range is therefore 0.4 wide, not 2.0.
  EXPECT_DOUBLE_EQ(m.price_lo, 9.8);
  EXPECT_DOUBLE_EQ(m.price_hi, 10.2);
  EXPECT_FALSE(m.manual);
  // A lock narrower than 8 ticks widens around its middle.
  r.tick = 0.05;
  r.requested_range = PriceRange{100.0, 100.1};
  r.unlocked = false;
  // Eight ticks of 0.05 are 0.4, wider than the 0.1 asked for. The middle 100.05 stays, with 0.2
  // on either side, giving 99.85 to 100.25.
  chart_rebuild(m, r);
  EXPECT_NEAR(m.price_lo, 99.85, 1e-9);
  EXPECT_NEAR(m.price_hi, 100.25, 1e-9);
  EXPECT_TRUE(m.manual);
  // No bars: (0, 0) and no last price.
  core::BarSeries none;
  r.series = &none;
  r.requested_range.reset();
  // The same model is built again on purpose: the range and last price of the earlier builds must
  // be cleared, not left standing, when the series has no bars.
  chart_rebuild(m, r);
  EXPECT_EQ(m.price_lo, 0);
  EXPECT_EQ(m.price_hi, 0);
  EXPECT_FALSE(m.last_price);
}

// A book diff raises the market's revision but not its chart revision: nothing is rebuilt.
// A print raises the chart revision and rebuilds; a changed visible count rebuilds.
TEST(ChartModel, RebuildsOnlyOnChartInputs) {
  core::MarketState market;
  market.bars = series_of(50);
  const settings::ChartSettings cs;
  ChartViewState v;
  // The revision handed over is chart_revision, not revision. That choice is what lets the change
  // to market.revision below pass without a rebuild.
  chart_model_refresh(v, input_of(market.bars, cs, market.chart_revision, 80));
  ASSERT_TRUE(v.model.inputs.built);
  v.model.total = 12345;  // a rebuild would put it back
  market.revision += 5;   // a book diff
  chart_model_refresh(v, input_of(market.bars, cs, market.chart_revision, 80));
  EXPECT_EQ(v.model.total, 12345u);
  // One second into the current bar, the print changes that bar and opens no new one. The total
  // therefore returns to 50, not 51, and the planted 12345 disappearing proves that a rebuild ran.
  core::market_push_print(market, market.bars.current->time + 1, 0, 200.0, 3, 0);
  chart_model_refresh(v, input_of(market.bars, cs, market.chart_revision, 80));
  EXPECT_EQ(v.model.total, 50u);
  EXPECT_EQ(v.model.last_price, 200.0);
  // A second planted total, this time with the chart revision unchanged, so the visible count
  // going from 80 to 90 is the only cause left for a rebuild.
  v.model.total = 777;
  chart_model_refresh(v, input_of(market.bars, cs, market.chart_revision, 90));
  EXPECT_EQ(v.model.total, 50u);
  EXPECT_EQ(v.model.visible_slots, 90u);
}

// Builds kept up through random prints, scrolls and zooms equal a fresh build of the same inputs.
TEST(ChartModel, RefreshEqualsFullBuild) {
  // The fixed seed repeats the same run in the same build, so the step number printed on a failure
  // can be used to find it again.
  std::mt19937 rng(7);
  core::MarketState market;
  market.bars = series_of(300);
  const settings::ChartSettings cs;
  ChartViewState v;
  for (int step = 0; step < 400; ++step) {
    // Values 0 to 2 pick a print, a scroll or a zoom. Value 3 does nothing, so some refreshes run
    // on unchanged inputs and must still match a fresh build.
    const int what = static_cast<int>(rng() % 4);
    if (what == 0) {
      // Bars are 60 seconds long, so an advance of 0 to 59 falls in the current bar and 60 to 89
      // in the next one. Both updating a bar and opening one are covered.
      const uint64_t t = market.bars.current->time + rng() % 90;
      core::market_push_print(market, t, 0, 90 + static_cast<double>(rng() % 2000) / 100, 1 + rng() % 9, rng() % 2);
    } else if (what == 1) {
      chart_view_set_scroll(v, static_cast<double>(rng() % 400) - 100, 79);
    } else if (what == 2) {
      chart_zoom_bar_width(v, cs, rng() % 2 ? 1.0f : -1.0f);
    }
    const uint32_t visible = chart_visible_count(v, cs);
    chart_model_refresh(v, input_of(market.bars, cs, market.chart_revision, visible));
    // The fresh view has no earlier build to reuse but must show the same window, so the scroll
    // state is copied after v's own refresh. The symbol has to be copied too: a refresh that sees
    // a different symbol resets the scroll, and the two windows would then differ.
    ChartViewState fresh;
    fresh.offset = v.offset;
    fresh.future = v.future;
    fresh.follow = v.follow;
    fresh.symbol = v.symbol;
    chart_model_refresh(fresh, input_of(market.bars, cs, market.chart_revision, visible));
    // ASSERT stops at the first differing step, since later steps would carry the same difference
    // forward and hide where it began.
    ASSERT_EQ(v.model.bars, fresh.model.bars) << step;
    ASSERT_EQ(v.model.all_bars, fresh.model.all_bars) << step;
    ASSERT_EQ(v.model.price_lo, fresh.model.price_lo) << step;
    ASSERT_EQ(v.model.price_hi, fresh.model.price_hi) << step;
  }
}

// A bar changed, added or dropped before the newest one rebuilds the bars and the averages over
// them as a fresh build does; an unchanged series keeps the averages computed.
TEST(ChartModel, OlderBarsEditedEqualFreshBuild) {
  settings::ChartSettings cs;
  settings::IndicatorConfig sma;
  sma.kind = settings::IndicatorKind::Sma;
  sma.params.period = 5;
  cs.indicators = {sma};
  struct Case {
    const char* what;
    std::function<void(core::BarSeries&)> edit;
  } cases[] = {
      {"a merged candle over an old bar",
       [](core::BarSeries& s) {
         Bar b = s.closed[100];
         b.close += 7;
         b.volume += 100;
         (void)core::bar_series_merge_candles(s, {b}, s.current->time);
       }},
      // A write past the routines raises the change count as they do.
      {"an old bar's close, the count kept",
       [](core::BarSeries& s) {
         s.closed[150].close -= 3;
         ++s.changes;
       }},
      {"a missing bar inserted",
       [](core::BarSeries& s) {
         // The bar is copied before the erase, because erasing moves the next bar into its slot.
         // The merge then puts it back with a close 5 higher, so the bar count ends where it began
         // and only the content tells the two series apart.
         Bar gap = s.closed[40];
         gap.close += 5;
         s.closed.erase(s.closed.begin() + 40);
         (void)core::bar_series_merge_candles(s, {gap}, s.current->time);
       }},
      {"the oldest bars trimmed",
       [](core::BarSeries& s) {
         // The 299 closed bars get a limit of 289, and merging an empty list is enough to apply
         // it, dropping the ten oldest.
         s.max_closed = s.closed.size() - 10;
         (void)core::bar_series_merge_candles(s, {}, s.current->time);
       }},
      {"nothing", [](core::BarSeries&) {}},
  };
  // Compares the bytes of the doubles, so NaN entries with the same bits count as equal, which ==
  // would never grant. It also tells apart results that differ only in the last bit. The size test
  // comes first and keeps memcmp within both arrays.
  const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
  };
  for (const Case& c : cases) {
    core::BarSeries s = series_of(300);
    ChartViewState v;
    chart_model_refresh(v, input_of(s, cs, 1, 80));
    // A copy, not a reference: the next refresh may rewrite the indicator's values in place.
    const std::vector<double> before = v.model.indicators[0].main;
    c.edit(s);
    // The revision rises to 2 in every case, the unedited one included, so that case reaches the
    // refresh with changed inputs but the same bars.
    chart_model_refresh(v, input_of(s, cs, 2, 80));
    ChartViewState fresh;
    chart_model_refresh(fresh, input_of(s, cs, 2, 80));
    EXPECT_EQ(v.model.all_bars, fresh.model.all_bars) << c.what;
    EXPECT_EQ(v.model.bars, fresh.model.bars) << c.what;
    EXPECT_TRUE(same(v.model.indicators[0].main, fresh.model.indicators[0].main)) << c.what;
    // The averages must differ from the earlier ones in each case but the last, which proves that
    // the edits really reach them. The exception is picked by its label, so renaming "nothing" in
    // the table means changing it here as well.
    EXPECT_EQ(same(v.model.indicators[0].main, before), std::string_view(c.what) == "nothing") << c.what;
  }
}

TEST(ChartModel, SymbolChangeResetsView) {
  const core::BarSeries s = series_of(200);
  const settings::ChartSettings cs;
  ChartViewState v;
  chart_model_refresh(v, input_of(s, cs, 1, 80));
  chart_view_set_scroll(v, 30, 79);
  v.zoom_range = PriceRange{1, 2};
  // Same symbol, revision and count: the refresh must leave the user's scroll alone. This
  // separates the reset below from anything a plain refresh does.
  chart_model_refresh(v, input_of(s, cs, 1, 80));
  EXPECT_EQ(v.offset, 30u);
  const std::string other = "ETHUSDT";
  ChartRefreshInput in = input_of(s, cs, 1, 80);
  // Only the name differs. Bars, revision and settings are as before, so the reset can come from
  // nothing else.
  in.symbol = &other;
  chart_model_refresh(v, in);
  EXPECT_EQ(v.offset, 0u);
  EXPECT_TRUE(v.follow);
  EXPECT_FALSE(v.zoom_range);
  EXPECT_TRUE(v.model.live);
}

TEST(ChartFootprint, ScaleAndWidening) {
  // Automatic scale: span 100 at tick 0.1 gives 25; span 2000 is capped at 100; tick 0 gives 1.
  struct Case {
    double tick, lo, hi;
    uint32_t scale;
  } cases[] = {{0.1, 0, 100, 25}, {0.1, 0, 2000, 100}, {0, 0, 100, 1}};
  // A span of 100 at tick 0.1 is 1000 ticks, and 25 ticks to a row makes 40 rows. At the same
  // density 2000 would need 500 ticks to a row, and the cap holds it at 100. The price range is
  // set on the model by hand because the column build reads it from there.
  for (const Case& c : cases) {
    ChartModel m;
    m.price_lo = c.lo;
    m.price_hi = c.hi;
    ChartBuildRequest r;
    r.chart_type = static_cast<uint8_t>(settings::ChartType::Footprint);
    r.footprint.state = 255;
    r.footprint.scale = 0;
    r.tick = c.tick;
    chart_footprint_columns(m, r, 60, false, 0);
    EXPECT_EQ(m.footprint_scale, c.scale) << c.tick << " " << c.hi;
  }
  // Outside footprint mode: no columns, source 255.
  ChartModel m;
  ChartBuildRequest r;
  chart_footprint_columns(m, r, 60, false, 0);
  EXPECT_TRUE(m.footprint_columns.empty());
  EXPECT_EQ(m.footprint_source, 255);
  // The live bar widens over its cells; a scrolled view widens nothing.
  core::SecondBucketRing ring;
  // Both seconds belong to the bar at 120. With a row of one 0.25 tick, the print at 101.50 fills
  // the cell from 101.50 to 101.75, so the high becomes the cell's top edge, not the print's
  // price. The low drops to 100.00, and the volumes add up to 4 + 2 = 6.
  korvid::testing::second_buckets_push_print(ring, {120, 101.50, 4, 1});
  korvid::testing::second_buckets_push_print(ring, {121, 100.00, 2, 0});
  m.bars = {Bar{120, 100.5, 101.0, 100.5, 101.0, 6, 2}};
  r.chart_type = static_cast<uint8_t>(settings::ChartType::Footprint);
  r.footprint.state = 0;
  r.footprint.scale = 1;
  r.footprint.live = &ring;
  r.tick = 0.25;
  EXPECT_TRUE(chart_footprint_columns(m, r, 60, true, 120));
  EXPECT_DOUBLE_EQ(m.bars.back().high, 101.75);
  EXPECT_DOUBLE_EQ(m.bars.back().low, 100.0);
  EXPECT_EQ(m.max_volume, 6u);
  // The newest bar in view is now 60 while the live bar is 120, as in a view scrolled back, so
  // nothing may be widened.
  m.bars = {Bar{60, 100.5, 101.0, 100.5, 101.0, 6, 2}};
  EXPECT_FALSE(chart_footprint_columns(m, r, 60, true, 120));
}

// Columns kept from the last build equal a fresh build after live prints, prints merged into
// older seconds, seconds dropped from the ring and a window moved over the bars.
TEST(ChartFootprint, KeptColumnsEqualFreshBuild) {
  std::mt19937 rng(11);
  core::SecondBucketRing ring;
  ring.max_buckets = 2000;
  std::vector<Bar> all;
  for (uint64_t i = 0; i < 30; ++i) all.push_back({60 * i, 100, 110, 90, 105, 1, 1});
  auto print = [&](uint64_t t) {
    // Prices run from 90 to 109.5 in half steps, inside the bars' 90 to 110. Members of a braced
    // list are evaluated left to right, so the random draws keep their order.
    return core::TradePrint{t, 90 + 0.5 * static_cast<double>(rng() % 40), 1 + static_cast<uint32_t>(rng() % 5),
                            static_cast<uint8_t>(rng() % 2)};
  };
  // One print each three seconds up to second 1737 gives 580 buckets and leaves the last bar,
  // which starts at 1740, without prints until the live ones arrive.
  for (uint64_t t = 0; t < 60 * 29; t += 3) korvid::testing::second_buckets_push_print(ring, print(t));
  ChartBuildRequest r;
  r.chart_type = static_cast<uint8_t>(settings::ChartType::Footprint);
  r.footprint.state = 0;
  r.footprint.scale = 2;
  r.footprint.live = &ring;
  r.tick = 0.5;
  ChartModel kept;
  // Moves the kept model to bars from to from + n and compares its columns with those of an empty
  // model. An ASSERT in a lambda leaves only the lambda, so later steps still run. The size check
  // must come first because the loop indexes both lists by the fresh one's length.
  auto check = [&](size_t from, size_t n, const char* step) {
    kept.bars.assign(all.begin() + static_cast<ptrdiff_t>(from), all.begin() + static_cast<ptrdiff_t>(from + n));
    chart_footprint_columns(kept, r, 60, false, 0);
    ChartModel fresh;
    fresh.bars = kept.bars;
    chart_footprint_columns(fresh, r, 60, false, 0);
    ASSERT_EQ(kept.footprint_columns.size(), fresh.footprint_columns.size()) << step;
    for (size_t i = 0; i < fresh.footprint_columns.size(); ++i) {
      EXPECT_EQ(kept.footprint_columns[i].cells, fresh.footprint_columns[i].cells) << step << " " << i;
      EXPECT_EQ(kept.footprint_columns[i].total, fresh.footprint_columns[i].total) << step << " " << i;
    }
    EXPECT_EQ(kept.max_cell_volume, fresh.max_cell_volume) << step;
  };
  // Whatever writes the ring raises the market's chart revision, as the market's routines do.
  check(10, 20, "first");
  for (uint64_t t = 60 * 29; t < 60 * 29 + 5; ++t) korvid::testing::second_buckets_push_print(ring, print(t));
  ++r.market_revision;
  check(10, 20, "live prints");
  // Seconds 901 and 1207 lie in bars 15 and 20, well inside the window, so columns that are
  // neither first nor last have to be computed again.
  core::second_buckets_merge_prints(ring, {print(60 * 15 + 1), print(60 * 20 + 7)});
  ++r.market_revision;
  check(10, 20, "older prints");
  check(5, 20, "panned back");
  check(8, 20, "panned forward");
  r.footprint.scale = 3;
  check(8, 20, "another row size");
  r.footprint.scale = 2;
  check(6, 20, "the first row size again");
  // The columns last built at row size 3 are older than this print. Going back to that size must
  // bring the print in, so a matching row size alone is not enough to reuse them.
  korvid::testing::second_buckets_push_print(ring, print(60 * 12 + 4));
  ++r.market_revision;
  r.footprint.scale = 3;
  check(6, 20, "a print, then the other row size again");
  // The limit drops 200 below the present count, so the next print pushes out the front of the
  // ring. The first 200 buckets are seconds 0 to 597, which are bars 0 to 9. That is why the last
  // check starts at bar 0: it takes in columns whose prints have gone.
  ring.max_buckets = ring.buckets.size() - 200;
  korvid::testing::second_buckets_push_print(ring, print(60 * 29 + 30));
  ++r.market_revision;
  check(0, 30, "front dropped");
}

// ---- view ----

TEST(ChartView, ZoomTargets) {
  struct Case {
    uint32_t v;
    bool in;
    uint32_t target;
  } cases[] = {{9, true, 8}, {8, true, 8}, {8, false, 9}, {100, false, 115}, {600, true, 522}, {600, false, 600}};
  // Results are rounded and kept within 8 to 600. Zooming in from 600 gives 600 / 1.15 = 521.7, so
  // 522, and zooming out from 8 gives 9.2, so 9. At either limit the count returns unchanged.
  for (const Case& c : cases) EXPECT_EQ(chart_zoom_target(c.v, kZoomStep, c.in), c.target) << c.v << " " << c.in;
}

TEST(ChartView, CommandsKeepScroll) {
  settings::ChartSettings cs;
  cs.visible_candles = 100;
  ChartViewState v;
  v.follow = false;
  v.offset = 40;
  EXPECT_TRUE(chart_view_command(v, cs, 1));
  // 100 / 1.15 rounds to 87, and the offset shrinks in the same proportion: 40 * 0.87 = 34.8, so
  // 35.
  EXPECT_EQ(v.visible_override, 87u);
  EXPECT_EQ(v.offset, 35u);
  // Forward 10 % from the live edge goes into the future; back again is live.
  ChartViewState w;
  EXPECT_TRUE(chart_view_command(w, cs, 4));
  EXPECT_EQ(w.future, 10u);
  EXPECT_EQ(w.offset, 0u);
  EXPECT_FALSE(w.follow);
  EXPECT_TRUE(chart_view_command(w, cs, 3));
  EXPECT_EQ(w.future, 0u);
  EXPECT_TRUE(w.follow);
  // To the oldest bar.
  w.model.total = 5000;
  EXPECT_TRUE(chart_view_command(w, cs, 5));
  // The command stores the whole total as the offset, more than 100 slots can use. Bounding it to
  // the bars is the build's work, as the ScrollWindow cases show.
  EXPECT_EQ(w.offset, 5000u);
  EXPECT_FALSE(chart_view_command(w, cs, 6));
  // Reset.
  EXPECT_TRUE(chart_view_command(w, cs, 0));
  EXPECT_TRUE(w.follow);
  // The view is already reset, so the same command reports that nothing changed.
  EXPECT_FALSE(chart_view_command(w, cs, 0));
}

TEST(ChartView, WheelAtPointer) {
  settings::ChartSettings cs;  // 80 visible
  ChartViewState v;
  EXPECT_TRUE(chart_zoom_at_pointer(v, cs, 1, 0.5f));
  EXPECT_EQ(v.visible_override, 70u);
  EXPECT_TRUE(v.follow);  // following keeps following
  // Scrolled back 20: the bar under the pointer keeps its place.
  ChartViewState w;
  chart_view_set_scroll(w, 20, 79);
  EXPECT_TRUE(chart_zoom_at_pointer(w, cs, 1, 0.0f));
  // At the left edge the bar 20 + 80 = 100 back has to stay put. With 70 slots that takes an
  // offset of 100 - 70 = 30.
  EXPECT_EQ(w.offset, 30u);  // d = 10, p = 0
  EXPECT_FALSE(chart_zoom_at_pointer(w, cs, 0, 0.5f));
  EXPECT_FALSE(chart_zoom_at_pointer(w, cs, NAN, 0.5f));
}

TEST(ChartView, PriceAxisZoom) {
  ChartViewState v;
  v.model.price_lo = 100;
  v.model.price_hi = 200;
  v.model.tick = 0.01;
  EXPECT_TRUE(chart_zoom_price_axis(v, 1, 150));
  ASSERT_TRUE(v.zoom_range);
  // Zooming in divides the width by 1.15, to about 86.96. The price 150 was halfway up the range
  // and stays halfway, so the range runs from about 106.5 to 193.5.
  EXPECT_NEAR(v.zoom_range->second - v.zoom_range->first, 100 / 1.15, 1e-4);
  EXPECT_NEAR((v.zoom_range->second - 150) / (v.zoom_range->second - v.zoom_range->first), 0.5, 1e-6);
  // Above the range: the new top is at the price.
  ChartViewState w;
  w.model.price_lo = 100;
  w.model.price_hi = 200;
  EXPECT_TRUE(chart_zoom_price_axis(w, 1, 300));
  EXPECT_DOUBLE_EQ(w.zoom_range->second, 300);
  EXPECT_FALSE(chart_zoom_price_axis(w, 0, 300));
}

// The go-to-date scroll and the history's footprint span read the one view.
TEST(ChartView, ScrollToTime) {
  const core::BarSeries s = series_of(10, 1000);
  settings::ChartSettings cs;
  // The slot count is given twice, here for the scroll and as 8 in the refresh input. Both must
  // agree, or the window built would not match the offset computed.
  cs.visible_candles = 8;
  ChartViewState v;
  chart_model_refresh(v, input_of(s, cs, 1, 8));
  ASSERT_EQ(v.model.all_bars.size(), 10u);
  EXPECT_FALSE(chart_view_scroll_to_time(v, cs, 999));
  EXPECT_TRUE(chart_view_scroll_to_time(v, cs, 1000));
  // The ten bars run from 1000 to 1540. Showing the oldest in 8 slots takes an offset of 10 - 8 =
  // 2, while 999 lies before the first bar and is refused.
  EXPECT_EQ(v.offset, 2u);
  EXPECT_FALSE(v.follow);
  chart_model_refresh(v, input_of(s, cs, 1, 8));
  EXPECT_EQ(v.model.bars.front().time, 1000u);
  EXPECT_TRUE(chart_view_scroll_to_time(v, cs, 1000 + 9 * 60));
  EXPECT_EQ(v.offset, 0u);
  EXPECT_TRUE(v.follow);
}

TEST(ChartView, KeepNear) {
  // A manual range far above the data comes back to overlap it.
  const PriceRange r = chart_range_keep_near({1000, 1010}, {100, 110});
  EXPECT_DOUBLE_EQ(r.second - r.first, 10);
  // The width of 10 is kept and only the position changes: the centre lands on 120, so the range
  // becomes 115 to 125.
  EXPECT_DOUBLE_EQ((r.first + r.second) / 2, 105 + 10 + 5);
  const PriceRange same = chart_range_keep_near({101, 109}, {100, 110});
  EXPECT_EQ(same, (PriceRange{101, 109}));
}

}  // namespace
}  // namespace korvid::ui::panels::chart
