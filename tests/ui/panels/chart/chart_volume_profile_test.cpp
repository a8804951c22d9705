// The volume-profile indicator's bands on the plot: placement, rows, label and read-out.
#include <cmath>

#include <gtest/gtest.h>

#include "korvid/ui/panels/chart/volume_profile.h"

namespace korvid::ui::panels::chart {
namespace {

// A plot of 10 one-minute slots, 50 px each, prices 99..101.
ChartLayout vp_layout() {
  ChartLayout l;
  l.plot = {0, 0, 500, 200};
  l.lo = 99;
  l.hi = 101;
  l.slots = 10;
  l.filled = 10;
  l.slot_width = 50;
  l.bar_origin = std::pair<uint64_t, uint64_t>{6000, 60};
  return l;
}

ProfileBand band(uint64_t start, uint64_t end, bool last) {
  ProfileBand b;
  b.start = start;
  b.end = end;
  b.last = last;
  b.profile.step = 50'000;  // 0.5
  b.profile.cells = {{9'950'000, 10, 30, 1, 2}, {10'000'000, 40, 0, 4, 0}, {10'050'000, 5, 5, 1, 1}};
  b.profile.poc = 10'000'000;
  b.profile.vah = 10'000'000;
  b.profile.val = 9'950'000;
  return b;
}

TEST(ChartVolumeProfile, SpanAndRows) {
  const ChartLayout l = vp_layout();
  const ProfileBand b = band(6000 + 120, 6000 + 300, false);  // slots 2..4
  const auto right = vp_band_span(l, b, 0.25f, 0, 0);
  ASSERT_TRUE(right);
  EXPECT_FLOAT_EQ(right->xa, 100);
  EXPECT_FLOAT_EQ(right->anchor, 100);
  EXPECT_FLOAT_EQ(right->length, 125);  // a quarter of the plot, within the band's 150 px
  const auto left = vp_band_span(l, b, 0.5f, 1, 0);
  EXPECT_FLOAT_EQ(left->anchor, 250);
  EXPECT_FLOAT_EQ(left->length, 150);  // the band's own span
  // The last band runs to the plot's right edge; delta bands are centred at half width.
  const ProfileBand last = band(6000 + 420, 6000 + 600, true);
  const auto d = vp_band_span(l, last, 0.5f, 0, 2);
  EXPECT_TRUE(d->centred);
  EXPECT_FLOAT_EQ(d->anchor, 350 + 75);
  EXPECT_FLOAT_EQ(d->length, 75);
  std::vector<ProfileBandRow> rows;
  vp_band_rows(l, *right, 0, rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FLOAT_EQ(rows[0].rect.w, 125);  // 40 of 40
  EXPECT_FLOAT_EQ(rows[1].rect.w, 125);
  EXPECT_FLOAT_EQ(rows[2].rect.w, 125 * 10.0f / 40);
  // Delta growing right: buyers to the right, sellers to the left of the middle.
  vp_band_rows(l, *d, 2, rows);
  ASSERT_EQ(rows.size(), 2u);  // the equal row is not drawn
  EXPECT_FLOAT_EQ(rows[0].rect.x + rows[0].rect.w, d->anchor);  // 10 ask, 30 bid
  EXPECT_FLOAT_EQ(rows[1].rect.x, d->anchor);
  // A row step of 0 or all-zero cells give no rows.
  ProfileBand zero = b;
  for (auto& c : zero.profile.cells) c.buy = c.sell = 0;
  vp_band_rows(l, *vp_band_span(l, zero, 0.25f, 0, 0), 0, rows);
  EXPECT_TRUE(rows.empty());
}

TEST(ChartVolumeProfile, TextsAndHover) {
  ProfileBand b = band(0, 60, true);
  EXPECT_EQ(*vp_poc_label_text(b, 2, 0), "POC 100.00 · 40");
  b.profile.poc.reset();
  EXPECT_FALSE(vp_poc_label_text(b, 2, 0));
  struct Case {
    uint8_t type;
    uint64_t ask, bid;
    uint32_t trades;
    std::string text;
  } cases[] = {
      {0, 1200, 300, 3, "100.00 · 1 500"}, {1, 1, 1, 0, "100.00"},          {1, 1, 1, 7, "100.00 · 7 сдел."},
      {2, 5, 5, 2, "100.00"},              {2, 100, 300, 2, "100.00 · Δ -200"}, {3, 0, 4, 1, "100.00 · B  · S 4"},
  };
  for (const Case& c : cases) {
    ProfileHover h;
    h.price = 10'000'000;
    h.ask = c.ask;
    h.bid = c.bid;
    h.total = c.ask + c.bid;
    h.trades = c.trades;
    h.type = c.type;
    EXPECT_EQ(vp_hover_text(h, 0), c.text) << int(c.type);
  }
  // The hover finds the row under the pointer in the plot only; the earlier indicator wins.
  ChartModel m;
  std::vector<settings::IndicatorConfig> configs(2);
  for (auto& c : configs) c.kind = settings::IndicatorKind::VolumeProfile;
  m.profiles = {std::vector<ProfileBand>{band(6000, 6600, true)}, std::vector<ProfileBand>{band(6000, 6600, true)}};
  configs[1].params.profile_type = settings::ProfileType::Trades;
  const ChartLayout l = vp_layout();
  const float y = chart_price_to_y(l, 100.25);
  const auto h = vp_indicator_hover(m, configs, l, 495, y);  // bars grow left from the right edge
  ASSERT_TRUE(h);
  EXPECT_EQ(h->type, 0);
  EXPECT_TRUE(h->is_poc);
  EXPECT_FALSE(vp_indicator_hover(m, configs, l, 505, y));
}

}  // namespace
}  // namespace korvid::ui::panels::chart

namespace korvid::ui::panels::chart {
namespace {

TEST(ChartVolumeProfile, DrawingHoverReadsTheRowUnderThePointer) {
  const ChartLayout l = vp_layout();
  ChartDrawing d = chart_drawing_new(DrawingKind::VolumeProfile);  // grows left from the later bar
  d.points = {{6000 + 240, 100}, {6000 + 120, 100}};
  const core::FootprintProfile p = band(0, 0, false).profile;
  // Slots 2..4 end at x 250; the widest row (100.00, y 50..100) is a quarter plot long.
  const auto h = vp_drawing_hover(l, d, &p, 200, 75);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->price, 10'000'000u);
  EXPECT_EQ(h->total, 40u);
  EXPECT_EQ(h->ask, 40u);
  EXPECT_EQ(h->bid, 0u);
  EXPECT_TRUE(h->is_poc);
  EXPECT_FALSE(h->grow_right);
  EXPECT_FLOAT_EQ(h->rect.x, 125);
  EXPECT_FLOAT_EQ(h->rect.w, 125);
  EXPECT_EQ(vp_hover_text(*h, 2), "100.00 · 40");
  EXPECT_FALSE(vp_drawing_hover(l, d, &p, 110, 75));      // left of the row's bar
  EXPECT_FALSE(vp_drawing_hover(l, d, nullptr, 200, 75));  // no profile built
  d.kind = DrawingKind::TrendLine;
  EXPECT_FALSE(vp_drawing_hover(l, d, &p, 200, 75));
}

}  // namespace
}  // namespace korvid::ui::panels::chart
