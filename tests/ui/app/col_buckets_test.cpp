/*
 * Checks how refresh_col_buckets keeps, per DOM panel, one bucket for each distinct combination of
 * period, column kind and history flag. The Buckets fixture holds one SiH6 market and a workspace
 * of panels; a test changes the market or the columns, refreshes at a given second and reads the
 * result through of(). A bucket copies the market's traded volumes as its baseline when its period
 * begins, and with history on it also sums a seed from the ring of per-second slices. State stays
 * in dom_views and period_snapshots between refreshes, so the order of calls matters.
 */
#include "korvid/ui/panels/dom/col_buckets.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "support/log_capture.h"

namespace korvid::ui::app {
namespace {

using namespace testing;
using model::PanelKind;
using panels::dom::ColBucket;
using panels::dom::ColBucketKey;
using panels::dom::ColBuckets;
using panels::dom::ColVolume;
using panels::dom::ColVolumes;
using panels::dom::refresh_col_buckets;
using panels::dom::slice_ring_sum;
using settings::DomColumnKind;

settings::ColumnConfig column(DomColumnKind kind, std::optional<uint64_t> period, bool load_history = false) {
  settings::ColumnConfig c;
  c.kind = kind;
  c.period_sec = period;
  c.load_history = load_history;
  return c;
}

model::PanelState dom(uint64_t id, std::vector<settings::ColumnConfig> columns) {
  model::PanelState p = panel(id, PanelKind::Dom, "SiH6");
  p.dom_settings = settings::DomPanelSettings{};
  p.dom_settings->dom.columns = std::move(columns);
  return p;
}

constexpr uint64_t T0 = 1'800'000'020;  // 20 s past a multiple of 300 (and of 60)

struct Buckets : Fixture {
  explicit Buckets(std::vector<model::PanelState> panels) : Fixture(workspace_of({window_of(std::move(panels))})) {
    auto m = app->handles.market_store->write();
    core::MarketState& st = core::market_store_entry(*m, core::MarketSource::Quik, "SiH6", "SPBFUT");
    st.traded_volumes[100] = core::LevelVolume{100, 5, 2, 3, 1, 1};
  }
  core::MarketState& market() {
    auto m = app->handles.market_store->write();
    return *core::market_store_find(*m, core::MarketSource::Quik, "SiH6");
  }
  const ColBuckets& of(uint64_t panel_id) { return app->dom_views[panel_id].col_buckets; }
  void trade(uint64_t price, uint64_t qty) { market().traded_volumes[price] = core::LevelVolume{price, qty, qty, 0, 1, 0}; }
  // The arguments go sell then buy, while FootprintCell takes buy before sell. Slices are appended
  // as they come, so a test adds them in order of time.
  void slice(uint64_t time, uint64_t price, uint64_t sell, uint64_t buy) {
    core::SecondBucket b;
    b.time = time;
    b.cells.push_back(core::FootprintCell{price, buy, sell, buy ? 1u : 0u, sell ? 1u : 0u});
    market().second_buckets.buckets.push_back(std::move(b));
  }
};

TEST(ColBuckets, EachPeriodResetsAtItsOwnBoundary) {
  Buckets f({dom(1, {column(DomColumnKind::Trades, 60), column(DomColumnKind::Delta, 300)})});
  refresh_col_buckets(*f.app, f.app->dom_views, T0);
  const ColBucketKey k60{60, DomColumnKind::Trades, false}, k300{300, DomColumnKind::Delta, false};
  ASSERT_EQ(f.of(1).size(), 2u);
  EXPECT_EQ(f.of(1).at(k60).bucket_start, T0 - 20);
  EXPECT_EQ(f.of(1).at(k300).bucket_start, T0 - 20);
  EXPECT_EQ(f.of(1).at(k300).baseline.at(100), (ColVolume{5, 2, 3}));

  f.trade(101, 9);
  refresh_col_buckets(*f.app, f.app->dom_views, T0 + 30);  // inside both periods: nothing resets
  EXPECT_FALSE(f.of(1).at(k60).baseline.count(101));
  // T0 + 60 is 80 s past the multiple of 300. The 60 s period now starts at 60, which is T0 + 40,
  // and takes a new baseline with price 101 in it; the 300 s period still starts at T0 - 20 and
  // keeps its old one.
  refresh_col_buckets(*f.app, f.app->dom_views, T0 + 60);
  EXPECT_EQ(f.of(1).at(k60).bucket_start, T0 + 40);
  EXPECT_TRUE(f.of(1).at(k60).baseline.count(101));
  EXPECT_EQ(f.of(1).at(k300).bucket_start, T0 - 20);
  EXPECT_FALSE(f.of(1).at(k300).baseline.count(101));
}

TEST(ColBuckets, KeysFoldOnlyWhenAllThreeAgreeAndLeaveWithTheirColumn) {
  // Five columns give two keys: the two Delta columns share one, and a column with no period or a
  // period of 0 gets none.
  Buckets f({dom(1, {column(DomColumnKind::Trades, 60), column(DomColumnKind::Delta, 60),
                     column(DomColumnKind::Delta, 60), column(DomColumnKind::Price, std::nullopt),
                     column(DomColumnKind::Bid, 0)}),
             panel(2, PanelKind::Tape, "SiH6"), panel(3, PanelKind::Chart, "SiH6")});
  refresh_col_buckets(*f.app, f.app->dom_views, T0);
  EXPECT_EQ(f.of(1).size(), 2u);
  EXPECT_FALSE(f.app->dom_views.panels.count(2));
  EXPECT_FALSE(f.app->dom_views.panels.count(3));

  f.ws_mut().windows[0].panels.at(1).dom_settings->dom.columns = {column(DomColumnKind::Trades, 60)};
  refresh_col_buckets(*f.app, f.app->dom_views, T0 + 1);
  ASSERT_EQ(f.of(1).size(), 1u);
  EXPECT_TRUE(f.of(1).count(ColBucketKey{60, DomColumnKind::Trades, false}));
}

TEST(ColBuckets, HistorySeedNeedsTheRingToReachThePeriodStart) {
  struct Case {
    const char* name;
    uint64_t oldest_slice;  // seconds after the period start
    size_t seed_prices;
  };
  // With an offset of 0 the oldest slice lies on the period start and the seed holds prices 100
  // and 101. With 5 the first five seconds are unknown, so no partial seed is made.
  const Case cases[] = {{"ring reaches back", 0, 2}, {"ring starts later", 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvid::testing::LogCapture logs;
    Buckets f({dom(1, {column(DomColumnKind::Trades, 300, true)})});
    const uint64_t start = T0 - 20;
    f.slice(start + c.oldest_slice, 100, 4, 0);
    f.slice(start + 10, 101, 0, 6);
    f.slice(start + 10 + 1, 101, 1, 1);
    f.slice(T0, 102, 7, 7);  // the current second is not in the seed
    refresh_col_buckets(*f.app, f.app->dom_views, T0);
    const ColBucket& b = f.of(1).at(ColBucketKey{300, DomColumnKind::Trades, true});
    EXPECT_EQ(b.seed.size(), c.seed_prices);
    if (c.seed_prices) {
      // Price 101 sums two slices, sell 0 + 1 and buy 6 + 1, which gives a total of 8. The fields
      // run total, sell, buy.
      EXPECT_EQ(b.seed.at(101), (ColVolume{8, 1, 7}));
      EXPECT_EQ(f.market().period_snapshots.count(start), 1u);
    } else {
      EXPECT_TRUE(f.market().period_snapshots.empty());
    }
    EXPECT_TRUE(logs.contains("col_bucket reset: panel=1 sym=SiH6 kind=Trades period=300 load_history=true "
                              "bucket_start=" +
                              std::to_string(start) + " snap_keys=1 ring_levels=" + std::to_string(c.seed_prices)));
  }
}

TEST(ColBuckets, SnapshotsOlderThanTheLongestPeriodArePruned) {
  Buckets f({dom(1, {column(DomColumnKind::Trades, 60, true)})});
  f.market().period_snapshots[T0 - 600] = {core::LevelVolume{100, 1, 1, 0, 1, 0}};
  // The longest period in use is 60 s, so a snapshot from T0 - 60 ends exactly at T0 and goes too.
  // The one left, T0 - 20, is made by this refresh from the slice below.
  f.market().period_snapshots[T0 - 60] = {core::LevelVolume{100, 1, 1, 0, 1, 0}};  // ended at T0
  f.slice(T0 - 20, 100, 1, 0);
  refresh_col_buckets(*f.app, f.app->dom_views, T0);
  std::vector<uint64_t> starts;
  for (const auto& [s, v] : f.market().period_snapshots) starts.push_back(s);
  EXPECT_EQ(starts, std::vector<uint64_t>{T0 - 20});
}

TEST(ColBuckets, PanelsWithoutAMarketKeepTheirBuckets) {
  Buckets f({dom(1, {column(DomColumnKind::Trades, 60)})});
  f.ws_mut().windows[0].panels.at(1).symbol = "NOPE";
  ColBucket old;
  old.bucket_start = 5;
  // No column asks for this key, so a normal refresh would drop it and add the 60 s Trades key.
  // Without a market for the symbol neither happens.
  f.app->dom_views[1].col_buckets[ColBucketKey{30, DomColumnKind::Bid, false}] = old;
  refresh_col_buckets(*f.app, f.app->dom_views, T0);
  ASSERT_EQ(f.of(1).size(), 1u);
  EXPECT_EQ(f.of(1).begin()->second.bucket_start, 5u);
}

}  // namespace
}  // namespace korvid::ui::app
