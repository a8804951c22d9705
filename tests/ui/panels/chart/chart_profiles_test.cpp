// The footprint of a time range from stored bars and the live ring, the calendar periods and
// the indicator's bands.
#include <gtest/gtest.h>

#include "korvid/ui/panels/chart/profiles.h"
#include "support/second_buckets.h"

namespace korvid::ui::panels::chart {
namespace {

core::FootprintBar stored_bar(uint64_t time, uint64_t price, uint64_t qty) {
  core::FootprintBar b;
  b.time = time;
  b.cells = {{price, qty, 0, 1, 0}};
  b.total = b.buy = qty;
  return b;
}

uint64_t total_of(const core::FootprintProfile& p) {
  uint64_t t = 0;
  for (const auto& c : p.cells) t += c.buy + c.sell;
  return t;
}

TEST(ChartProfiles, StoredThenLiveWithoutDoubleCounting) {
  // Stored minutes 0..9 with 10 each; the ring holds seconds from minute 5 on with 1 each.
  std::vector<core::FootprintBar> stored;
  for (uint64_t m = 0; m < 10; ++m) stored.push_back(stored_bar(60 * m, 10'000'000, 10));
  core::SecondBucketRing ring;
  for (uint64_t t = 300; t < 600; t += 30) korvid::testing::second_buckets_push_print(ring, {t, 100.0, 1, 0});
  FootprintSource src{true, 60, stored, &ring};
  core::FootprintProfile p;
  // Across the ring's oldest second: stored minutes 0..4, then the ring from 300 on.
  EXPECT_TRUE(candle_footprint_build(src, 0.01, 1, 70, 0, 0, 600, p));  // starts before the stored data
  EXPECT_EQ(total_of(p), 50u + 10u);
  ASSERT_TRUE(p.poc);
  EXPECT_EQ(*p.poc, 10'000'000u);
  // Wholly before the ring: stored only; wholly after its oldest second: the stored bars of the
  // range and the ring's seconds of the range.
  EXPECT_FALSE(candle_footprint_build(src, 0.01, 1, 70, 0, 60, 240, p));
  EXPECT_EQ(total_of(p), 30u);
  candle_footprint_build(src, 0.01, 1, 70, 0, 360, 480, p);
  EXPECT_EQ(total_of(p), 20u + 4u);
  // The row step: group 0 counts as 1, a group of 250 as 100.
  candle_footprint_build(src, 0.01, 0, 70, 0, 0, 0, p);
  EXPECT_EQ(p.step, 1000u);
  candle_footprint_build(src, 0.01, 250, 70, 0, 0, 0, p);
  EXPECT_EQ(p.step, 100'000u);
  EXPECT_TRUE(p.cells.empty());
  EXPECT_FALSE(p.poc);
  // Without a found window nothing is partial.
  src.found = false;
  EXPECT_FALSE(candle_footprint_build(src, 0.01, 1, 70, 0, 0, 600, p));
}

ChartDrawing profile_drawing(DrawingKind k, int64_t t0, int64_t t1, double price = 100) {
  ChartDrawing d = chart_drawing_new(k);
  d.points = {{t0, price}, {t1, price + 1}};
  return d;
}

TEST(ChartProfiles, DrawingProfilesFollowTheirKey) {
  // The ring: one print of 1 at 100.00 each 30 s from 0 to 600.
  core::SecondBucketRing ring;
  for (uint64_t t = 0; t < 600; t += 30) korvid::testing::second_buckets_push_print(ring, {t, 100.0, 1, 0});
  DrawingProfileInputs in;
  in.source = FootprintSource{false, 0, {}, &ring};
  in.interval = 60;
  in.tick = 0.01;
  in.store = true;
  std::vector<ChartDrawing> ds = {profile_drawing(DrawingKind::VolumeProfile, 120, 0),  // anchors in either order
                                  profile_drawing(DrawingKind::TrendLine, 0, 600),
                                  profile_drawing(DrawingKind::VolumeProfileWindow, 300, 300),
                                  profile_drawing(DrawingKind::VolumeProfileDynamic, -60, 60)};
  DrawingProfiles p;
  ASSERT_TRUE(drawing_profiles_refresh(p, in, ds));
  ASSERT_EQ(p.entries.size(), 4u);
  ASSERT_TRUE(p.entries[0]);
  EXPECT_EQ(p.entries[0]->total, 6u);  // [0, 180): the later anchor's whole bar
  EXPECT_FALSE(p.entries[1]);          // not a profile
  ASSERT_TRUE(p.entries[2]);
  EXPECT_EQ(p.entries[2]->total, 2u);  // one bar
  EXPECT_FALSE(p.entries[3]);          // a negative anchor time
  // A price moved: the key holds, nothing is rebuilt.
  ds[0].points[1].price = 150;
  EXPECT_FALSE(drawing_profiles_refresh(p, in, ds));
  // A time, a scale, a new print or another list length rebuild them all.
  ds[0].points[1].time = 300;  // [120, 360)
  EXPECT_TRUE(drawing_profiles_refresh(p, in, ds));
  EXPECT_EQ(p.entries[0]->total, 8u);
  ds[2].profile_scale = 5;
  EXPECT_TRUE(drawing_profiles_refresh(p, in, ds));
  EXPECT_EQ(p.entries[2]->step, 5000u);
  in.print_revision = 2;
  EXPECT_TRUE(drawing_profiles_refresh(p, in, ds));
  ds.pop_back();
  EXPECT_TRUE(drawing_profiles_refresh(p, in, ds));
  EXPECT_EQ(p.entries.size(), 3u);
  // Another symbol starts the cache over.
  ChartDrawingUi ui;
  ui.profiles = p;
  chart_view_reset_for_symbol(ui, "ETHUSDT");
  EXPECT_TRUE(ui.profiles.entries.empty());
  EXPECT_FALSE(ui.profiles.key);
}

TEST(ChartProfiles, PeriodBounds) {
  using P = settings::ProfilePeriod;
  // 2024-02-29 12:00 UTC: a Thursday.
  const uint64_t t = 1709208000;
  EXPECT_EQ(profile_period_bounds(t, P::Day), (std::pair<uint64_t, uint64_t>{1709164800, 1709251200}));
  EXPECT_EQ(profile_period_bounds(t, P::Session), profile_period_bounds(t, P::Day));
  EXPECT_EQ(profile_period_bounds(t, P::Week), (std::pair<uint64_t, uint64_t>{1708905600, 1709510400}));  // Mon 26 Feb
  EXPECT_EQ(profile_period_bounds(t, P::Month), (std::pair<uint64_t, uint64_t>{1706745600, 1709251200}));
  EXPECT_EQ(profile_period_bounds(0, P::Week).first, 0u);
}

TEST(ChartProfiles, BandsKeepTheTenNewest) {
  settings::IndicatorConfig c;
  c.kind = settings::IndicatorKind::VolumeProfile;
  c.params.profile_mode = settings::ProfileMode::Period;
  c.params.profile_period = settings::ProfilePeriod::Day;
  FootprintSource src;
  const uint64_t first = 1709208000, end = first + 40 * 86400;
  const std::vector<ProfileBand> bands = profile_bands(c, src, 0.01, first, end);
  ASSERT_EQ(bands.size(), 10u);
  EXPECT_TRUE(bands.back().last);
  EXPECT_FALSE(bands.front().last);
  EXPECT_EQ(bands.back().end - bands.back().start, 86400u);
  c.params.profile_mode = settings::ProfileMode::Range;
  const std::vector<ProfileBand> one = profile_bands(c, src, 0.01, first, end);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].start, first);
  EXPECT_TRUE(one[0].last);
}

}  // namespace
}  // namespace korvid::ui::panels::chart
