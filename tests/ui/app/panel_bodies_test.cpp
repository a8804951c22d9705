// The DOM, tape and heatmap entries of the body table over a frame context built by hand.
#include <functional>

#include <gtest/gtest.h>

#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/panels/heatmap/body.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/common/ladder_layout.h"
#include "korvid/ui/render/text/text_context.h"
#include "ui/app/fixture.h"
#include "ui/panels/support.h"

namespace korvid::ui::app {
namespace {

using model::PanelKind;

struct Bodies : ::testing::Test {
  settings::Settings settings = settings::settings_default();
  model::Workspace ws;
  core::MarketStore store;
  render::UiMetrics metrics = panels::testing::factory_theme();
  dock::DockState dock;
  testing::Fixture app;  // the rooms' views the bodies draw from, their caches with them
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  render::DrawList main, overlay;

  PanelFrameContext context() {
    PanelFrameContext c;
    c.settings = &settings;
    c.workspace = &ws;
    c.ui_metrics = &metrics;
    c.market_store = &store;
    return c;
  }
  bool shows(std::string_view t) const {
    for (const auto& r : text->queues.main)
      if (r.text == t) return true;
    return false;
  }
  // `with_app` false: a bare frame, without the rooms' views.
  void draw(const model::PanelState& p, const PanelFrameContext& c, bool with_app = true) {
    main.reset(800, 600);
    overlay.reset(800, 600);
    text->queues.main.clear();
    panel_content_dispatch(with_app ? app.app.get() : nullptr, p, render::Rect{0, 0, 400, 500}, c, dock, main, *text,
                           overlay, false);
  }
};

TEST_F(Bodies, TheDomDrawsTheBookOfItsMarketIntoItsRoomsCache) {
  store.markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, panels::testing::book_market("BTCUSDT"));
  const auto p = model::PanelState::make(7, PanelKind::Dom, "BTCUSDT");
  draw(p, context());
  EXPECT_TRUE(shows("100.01"));
  EXPECT_FALSE(shows(model::panel_kind_name(PanelKind::Dom)));
  EXPECT_EQ(app.app->dom_views.row_cache.size(), 1u);
  ASSERT_TRUE(dock.layouts.count(7));
  EXPECT_EQ(dock.layouts[7].content.y, dock::kPanelHeaderHeight);  // the header is cut off
  // The record carries the metrics the ladder laid out with, not the defaults.
  auto zoomed = p;
  zoomed.dom_settings = settings::DomPanelSettings{};
  zoomed.dom_settings->dom.zoom = 1.25f;
  draw(zoomed, context());
  const auto& rec = dock.layouts[7];
  EXPECT_NE(rec.metrics, kit::PanelLayoutMetrics{});
  EXPECT_EQ(rec.metrics,
            panels::common::dom_ladder_metrics(rec.content.w, model::effective_dom_settings(zoomed, settings)));
}

// The rows the last frame drew are found by the panel's id, and go with the panel when the App
// prunes the panels its workspace no longer holds.
TEST_F(Bodies, TheRowsShownFollowThePanel) {
  store.markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, panels::testing::book_market("BTCUSDT"));
  const auto p = model::PanelState::make(7, PanelKind::Dom, "BTCUSDT");
  const panels::dom::DomViews& views = app.app->dom_views;
  EXPECT_EQ(panels::dom::dom_rows_drawn(views, 7), nullptr);
  draw(p, context());
  const core::PriceLevelRows* rows = panels::dom::dom_rows_drawn(views, 7);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->symbol, "BTCUSDT");
  EXPECT_FALSE(rows->rows.empty());
  ASSERT_EQ(model::workspace_panel(*app.app->handles.workspace->read(), 7), nullptr);
  prune_panel_state(*app.app);
  EXPECT_EQ(panels::dom::dom_rows_drawn(views, 7), nullptr);
}

// Each market room's view of a panel goes when the App prunes the panels its workspace no longer
// holds: the App's prune walks the kinds' bindings, so a room bound without it keeps its views.
TEST_F(Bodies, EveryMarketRoomsViewsGoWithTheirPanel) {
  store.markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, panels::testing::book_market("BTCUSDT"));
  App& a = *app.app;
  struct Room {
    PanelKind kind;
    std::function<bool(uint64_t)> has_view;
  };
  const Room rooms[] = {
      {PanelKind::Dom, [&](uint64_t id) { return a.dom_views.find(id) != nullptr; }},
      {PanelKind::Tape, [&](uint64_t id) { return a.tape_views.find(id) != nullptr; }},
      {PanelKind::Chart, [&](uint64_t id) { return a.chart_views.find(id) != nullptr; }},
      {PanelKind::Heatmap, [&](uint64_t id) { return a.heatmap_views.find(id) != nullptr; }},
      {PanelKind::BubbleDom, [&](uint64_t id) { return a.bubble_views.find(id) != nullptr; }},
  };
  for (const Room& r : rooms) {
    SCOPED_TRACE(model::panel_kind_log_name(r.kind));
    const uint64_t id = 40 + static_cast<uint64_t>(r.kind);
    draw(model::PanelState::make(id, r.kind, "BTCUSDT"), context());
    EXPECT_TRUE(r.has_view(id));
    prune_panel_state(a);
    EXPECT_FALSE(r.has_view(id));
  }
}

// A press reads the rows the ladder drew from the DOM's own view; a frame over other rows (the
// ladder scrolled to another anchor) replaces them.
TEST_F(Bodies, TheDomKeepsTheRowsItDrewInItsView) {
  store.markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, panels::testing::book_market("BTCUSDT"));
  const auto p = model::PanelState::make(7, PanelKind::Dom, "BTCUSDT");
  panels::dom::DomViews& views = app.app->dom_views;
  EXPECT_EQ(panels::dom::dom_rows_drawn(views, 7), nullptr);
  draw(p, context());
  const core::PriceLevelRows* kept = panels::dom::dom_rows_drawn(views, 7);
  ASSERT_NE(kept, nullptr);
  ASSERT_FALSE(kept->rows.empty());
  const double top = kept->rows.front().price;
  EXPECT_EQ(top, views.row_cache.get(views[7].rows_key)->rows.front().price);
  views[7].ladder_anchor = views[7].rows_key.anchor + 10;
  draw(p, context());
  kept = panels::dom::dom_rows_drawn(views, 7);
  ASSERT_NE(kept, nullptr);
  ASSERT_FALSE(kept->rows.empty());
  EXPECT_NE(kept->rows.front().price, top);
  EXPECT_EQ(kept->rows.front().price, views.row_cache.get(views[7].rows_key)->rows.front().price);
}

TEST(RowHover, FadesOverTheAnimationTime) {
  const Instant t0{};
  using ms = std::chrono::milliseconds;
  struct Case {
    float target;
    ms elapsed;
    uint32_t anim;
    float want;
  };
  const Case cases[] = {
      {1, ms(0), 150, 0},    {1, ms(75), 150, 0.5f}, {1, ms(150), 150, 1}, {1, ms(900), 150, 1},
      {0, ms(0), 150, 1},    {0, ms(75), 150, 0.5f}, {0, ms(300), 150, 0}, {1, ms(0), 0, 1},
      {0, ms(0), 0, 0},      {1, ms(-5), 150, 0},    // a stamp after now counts as just set
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(row_hover_intensity(dock::RowHover{t0, c.target}, t0 + c.elapsed, c.anim), c.want, 1e-4)
        << c.target << " " << c.elapsed.count() << " " << c.anim;
  }
}

// A hovered row gets its highlight from the dock's hover table; without one nothing is added.
TEST_F(Bodies, TheHoveredRowIsHighlighted) {
  store.markets.emplace(core::MarketKey{core::MarketSource::BinanceFutures, "BTCUSDT"}, panels::testing::book_market("BTCUSDT"));
  const auto p = model::PanelState::make(7, PanelKind::Dom, "BTCUSDT");
  PanelFrameContext c = context();
  c.now = Instant{} + std::chrono::seconds(10);
  draw(p, c);
  const size_t plain = main.rects.size();
  dock.row_hover[7][3] = dock::RowHover{Instant{}, 1.0f};  // set long ago: full strength
  dock.row_hover[7][4] = dock::RowHover{Instant{}, 0.0f};  // faded out
  draw(p, c);
  EXPECT_EQ(main.rects.size(), plain + 1);
}

TEST_F(Bodies, PlaceholdersByCase) {
  struct Case {
    PanelKind kind;
    std::string symbol;
    bool app;  // false: a bare frame, whose market panels have no room views nor caches
    std::string_view expect;
  };
  const Case cases[] = {
      {PanelKind::Tape, "", true, "Выберите инструмент"},
      {PanelKind::Dom, "", true, "Выберите инструмент"},
      {PanelKind::Tape, "ETHUSDT", true, "загрузка данных…"},  // no market yet
      {PanelKind::Heatmap, "ETHUSDT", true, "загрузка данных…"},
      {PanelKind::Dom, "ETHUSDT", false, model::panel_kind_name(PanelKind::Dom)},  // no App
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(model::panel_kind_name(c.kind)) + " '" + c.symbol + "'");
    draw(model::PanelState::make(3, c.kind, c.symbol), context(), c.app);
    EXPECT_TRUE(shows(c.expect));
  }
}

TEST(PanelRasterMap, OnlyImagesTheListDrawsAndTheCacheHolds) {
  panels::heatmap::HeatmapRenderCache cache;
  cache.rasters[5].pixels.assign(2 * 3 * 4, 9);
  cache.rasters[5].width = 2;
  cache.rasters[5].height = 3;
  cache.rasters[6].pixels.assign(4, 1);  // not drawn this frame
  render::DrawList list;
  list.reset(100, 100);
  render::ImageDraw a, b;
  a.image_key = 5;
  b.image_key = 8;  // gone from the cache
  list.push_image(a);
  list.push_image(b);
  const render::RasterMap m = panels::heatmap::heatmap_raster_map(cache, list);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m.at(5).width, 2u);
  EXPECT_EQ(m.at(5).height, 3u);
  EXPECT_EQ(m.at(5).pixels.data(), cache.rasters[5].pixels.data());
}

}  // namespace
}  // namespace korvid::ui::app
