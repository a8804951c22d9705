// The trading panel's geometry: the size limits, the fitted font, the rows that fit above the
// selection buttons, and a hit test whose order settles shared edges.
#include <gtest/gtest.h>

#include <cmath>

#include "korvid/ui/panels/trading/layout.h"

namespace tl = korvid::ui::panels::trading;
using Kind = tl::TradingPanelHit::Kind;

namespace {

korvid::settings::PanelStyle style(float normal, float small = 11) {
  korvid::settings::PanelStyle s;
  s.font_size_normal = normal;
  s.font_size_small = small;
  return s;
}

tl::TradingPanelMetrics unit() { return tl::TradingPanelMetrics{1, 13, 11}; }

}  // namespace

TEST(TradingPanelLayout, MetricsFitTheWidthAndNeverGrow) {
  struct Case {
    const char* name;
    float normal, width;
    float font, scale;
  };
  const Case cases[] = {
      {"designed width", 13, 536, 13, 1},
      {"wider keeps the font", 13, 2000, 13, 1},
      {"narrow is raised to 8", 13, 268, 8, 8.0f / 13},
      {"shrinks in between", 13, 16 + 403.2f, 10.4f, 0.8f},
      {"font 6 counts as 8", 6, 536, 8, 1},
      {"infinite font counts as 13", INFINITY, 536, 13, 1},
      {"not a number counts as 8", NAN, 536, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = tl::trading_panel_metrics(style(c.normal), c.width);
    EXPECT_FLOAT_EQ(m.font_size, c.font);
    EXPECT_FLOAT_EQ(m.scale, c.scale);
    EXPECT_LE(m.small_font_size, m.font_size);
    EXPECT_GE(m.small_font_size, 7);
  }
  // The small size follows the scale, at least 7.
  EXPECT_FLOAT_EQ(tl::trading_panel_metrics(style(13, 11), 268).small_font_size, 7);
  EXPECT_FLOAT_EQ(tl::trading_panel_metrics(style(13, 20), 536).small_font_size, 13);
}

TEST(TradingPanelLayout, SizeLimitsAndOrderRows) {
  for (float s : {1.0f, 0.75f}) {
    SCOPED_TRACE(s);
    const tl::TradingPanelMetrics m{s, 13 * s, 11 * s};
    auto min = tl::trading_panel_layout({0, 0, 404 * s, 520 * s}, m, 5);
    ASSERT_TRUE(min);
    EXPECT_TRUE(min->order_rows.empty());  // no room at the minimum height
    EXPECT_FALSE(tl::trading_panel_layout({0, 0, 403.9f * s, 520 * s}, m, 5));
    EXPECT_FALSE(tl::trading_panel_layout({0, 0, 404 * s, 519.9f * s}, m, 5));
  }
  // Room for 9 rows: 10 wanted gives 6, 2 wanted gives 2; rows stop above the selection buttons.
  const float h = 8 + 422 + 9 * 22 + 80;
  auto ten = tl::trading_panel_layout({10, 20, 500, h}, unit(), 10);
  ASSERT_TRUE(ten);
  ASSERT_EQ(ten->order_rows.size(), 6u);
  EXPECT_EQ(ten->order_rows[0], (tl::Rect{18, 20 + 8 + 422, 484, 20}));
  EXPECT_FLOAT_EQ(ten->order_rows[5].y - ten->order_rows[4].y, 22);
  EXPECT_LE(ten->order_rows.back().y + 20, ten->cancel_selected.y);
  EXPECT_EQ(tl::trading_panel_layout({10, 20, 500, h}, unit(), 2)->order_rows.size(), 2u);
  // A bad scale counts as 1.
  EXPECT_EQ(tl::trading_panel_layout({10, 20, 500, h}, {NAN, 0, 0}, 2)->font_size, 13);
}

TEST(TradingPanelLayout, MinimumWidthGeometry) {
  auto l = tl::trading_panel_layout({0, 0, 404, 600}, unit(), 0);
  ASSERT_TRUE(l);
  EXPECT_FLOAT_EQ(l->reduce_only_button.w, 96);
  EXPECT_FLOAT_EQ(l->tif_button.x - (l->volume_plus.x + l->volume_plus.w), 118);
  // Two columns of (W - G) / 2, three of (W - 2G) / 3.
  EXPECT_FLOAT_EQ(l->order_buttons[0][0].w, (388 - 6) / 2.0f);
  EXPECT_FLOAT_EQ(l->order_buttons[0][1].x, 8 + (388 - 6) / 2.0f + 6);
  EXPECT_FLOAT_EQ(l->cancel_all.x, 8 + 2 * ((388 - 12) / 3.0f + 6));
  EXPECT_FLOAT_EQ(l->status_line.y, 600 - 22);
  EXPECT_FLOAT_EQ(l->confirm_mode_button.y, 600 - 48);
}

// A notice of several lines keeps its lines at the foot and lifts the buttons above it; the
// order rows give way, never the other way round. More lines than the panel keeps count as its most.
TEST(TradingPanelLayout, NoticeLinesLiftTheFoot) {
  const float h = 8 + 422 + 9 * 22 + 80;
  for (size_t n : {size_t{1}, size_t{2}, size_t{4}, size_t{9}}) {
    SCOPED_TRACE(n);
    const size_t kept = std::min(n, tl::kTradingNoticeLines);
    auto l = tl::trading_panel_layout({10, 20, 500, h}, unit(), 6, n);
    ASSERT_TRUE(l);
    EXPECT_FLOAT_EQ(l->status_line.h, 18.0f * static_cast<float>(kept));
    EXPECT_FLOAT_EQ(l->status_line.y + l->status_line.h, 20 + h - 4);
    EXPECT_LE(l->confirm_mode_button.y + l->confirm_mode_button.h, l->status_line.y);
    EXPECT_LE(l->cancel_selected.y + l->cancel_selected.h, l->confirm_mode_button.y);
    if (!l->order_rows.empty()) {
      EXPECT_LE(l->order_rows.back().y + 20, l->cancel_selected.y);
    }
    EXPECT_EQ(l->order_rows.size(), std::min<size_t>(6, 9 - (18 * (kept - 1) + 21) / 22));
  }
}

TEST(TradingPanelLayout, HitOrderEdgesAndGaps) {
  auto l = tl::trading_panel_layout({0, 0, 504, 700}, unit(), 3);
  ASSERT_TRUE(l);
  struct Case {
    const char* name;
    float x, y;
    tl::TradingPanelHit want;
  };
  const auto& vm = l->volume_minus;
  const auto& buy_limit = l->order_buttons[2][0];
  const auto& sell_typed = l->order_buttons[3][1];
  const Case cases[] = {
      {"volume field", l->volume_field.x + 1, l->volume_field.y + 1, {Kind::VolumeField}},
      {"right edge of volume minus", vm.x + vm.w, vm.y, {Kind::VolumeMinus}},
      {"gap between the steppers", vm.x + vm.w + 1, vm.y + 5, {}},
      {"limit at the own quote, buy", buy_limit.x + 2, buy_limit.y + 2, {Kind::OrderButton, 2, 0}},
      {"limit at the typed price, sell", sell_typed.x + 2, sell_typed.y + 2, {Kind::OrderButton, 3, 1}},
      {"cancel sells", l->cancel_sells.x + 1, l->cancel_sells.y + 1, {Kind::CancelSide, 0, 1}},
      {"third order row", l->order_rows[2].x + 1, l->order_rows[2].y + 1, {Kind::OrderRow, 0, 0, 2}},
      {"modify selected", l->modify_selected.x + 1, l->modify_selected.y + 1, {Kind::ModifySelected}},
      {"confirm mode", l->confirm_mode_button.x + 1, l->confirm_mode_button.y + 1, {Kind::ConfirmModeButton}},
      {"title", l->title.x + 1, l->title.y + 1, {}},
      {"info box", l->info_box.x + 1, l->info_box.y + 1, {}},
      {"status line", l->status_line.x + 1, l->status_line.y + 10, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tl::trading_panel_hit(*l, c.x, c.y), c.want);
  }
  // A shared edge goes to the earlier element: put a point on both the field's right edge
  // and a rect that starts there.
  tl::TradingPanelLayout touching = *l;
  touching.volume_minus.x = touching.volume_field.x + touching.volume_field.w;
  EXPECT_EQ(tl::trading_panel_hit(touching, touching.volume_minus.x, touching.volume_minus.y + 1).kind,
            Kind::VolumeField);
}
