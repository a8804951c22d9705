/*
 * Checks lookups on hand-built values: snapping a number to an interval, printing pairs, finding a
 * window's first panel, reading a row value, and choosing an order volume. The guard test builds a
 * whole App, because its lookups are handed live read guards on shared handles. There each lookup
 * is followed by a write lock on the same handle, so the order of the statements is part of the
 * check.
 */
#include "korvid/ui/app/routing/lookups.h"
#include "korvid/ui/trade_entry/common.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "korvid/ui/kit/venue.h"

namespace korvid::ui::app {
namespace {

using namespace trade_entry;

using model::PanelKind;
using namespace testing;

// The nearest interval wins and a tie goes up: 3 is two away from both 1 and 5 and gives 5, 10
// gives 15. Between 15 and 60 the middle is 37.5, so 37 and 38 part. Values outside the range take
// the nearest end.
TEST(Lookups, SnapToTheFourIntervals) {
  struct Case {
    uint64_t v, want;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 5}, {10, 15}, {37, 15}, {38, 60}, {60, 60}, {61, 60}, {1000, 60}};
  for (const auto& c : cases) EXPECT_EQ(snap_to_1_5_15_60(c.v), c.want) << c.v;
}

TEST(Lookups, PairListText) {
  EXPECT_EQ(format_pair_list({{1.5, 3}, {2, 10}}), "1.50×3, 2.00×10");
  EXPECT_EQ(format_pair_list({}), "");
}

TEST(Lookups, WindowPanelsAndRuntimeRows) {
  auto w = window_of({panel(4, PanelKind::Dom, "A"), panel(5, PanelKind::Tape, "A"), panel(6, PanelKind::Chart, "A")});
  // Panel 5 comes first in the first tab group, while 4 is the lower id and the first one put into
  // the window, so the expected 5 can only follow the dock's order.
  w.dock = model::DockNode::split(model::SplitAxis::Vertical, {0.5f, 0.5f},
                                  {model::DockNode::tabs({5, 4}, 1), model::DockNode::tabs({6})});
  EXPECT_EQ(window_first_panel(w), 5u);
  EXPECT_FALSE(window_dock_has_no_panels(w));
  model::WindowState empty;
  EXPECT_FALSE(window_first_panel(empty));
  EXPECT_TRUE(window_dock_has_no_panels(empty));

  panels::bubble::BubbleViews views;
  EXPECT_FALSE(panel_runtime_item_value(views, 4, 0));
  views[4].row_values = {10.5, 11.0};
  EXPECT_EQ(panel_runtime_item_value(views, 4, 1), 11.0);
  EXPECT_FALSE(panel_runtime_item_value(views, 4, 2));
}

TEST(Lookups, CopiesTakenUnderAGuardLetTheGuardGo) {
  // Each copy releases its guard: a write lock taken right after would hang otherwise.
  auto hm = panel(2, PanelKind::Heatmap, "A");
  hm.heatmap_settings = settings::HeatmapPanelSettings{};
  Fixture f(workspace_of({window_of({panel(1, PanelKind::Dom, "A"), hm})}));
  App& app = *f.app;
  {
    auto ws = app.handles.workspace->read();
    // A copy, not a reference: the guard is moved away in the next call, and the panel must stay
    // readable after the lock is gone.
    const model::PanelState dom = *model::workspace_panel(*ws, 1);
    EXPECT_FALSE(panel_view_params(dom, std::move(ws)));
  }
  {
    auto ws = app.handles.workspace->read();
    const model::PanelState heat = *model::workspace_panel(*ws, 2);
    EXPECT_EQ(panel_view_params(heat, std::move(ws)), hm.heatmap_settings);
    // The local `ws` is still in scope here, so this write lock is free only if the call above
    // consumed the guard moved into it.
    EXPECT_FALSE(app.handles.workspace->write().poisoned());
  }

  {
    // The block ends the write guard before the reads below lock the same store.
    auto m = app.handles.market_store->write();
    core::MarketState& st = core::market_store_entry(*m, core::MarketSource::Quik, "SiH6", "SPBFUT");
    for (uint32_t i = 0; i < 3; ++i) core::market_push_print(st, 1000 + i, 0, 100.0, 1 + i, 0);
  }
  EXPECT_EQ(instrument_lookup_field(app.handles.market_store->read(), kit::kNoVenue, "SiH6"), 3u);
  EXPECT_FALSE(instrument_lookup_field(app.handles.market_store->read(), kit::kNoVenue, "NONE"));
  EXPECT_FALSE(app.handles.market_store->write().poisoned());

  std::vector<ChartDrawing> drawings = {{{{1, 10.0}}}, {{{2, 20.0}, {3, 30.0}}}};
  size_t selected = 1;
  auto copy = drawing_selected_copy(drawings, selected, 7, 8);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->points, drawings[1].points);
  EXPECT_EQ(copy->index, 1u);
  EXPECT_EQ(copy->first, 7u);
  EXPECT_EQ(copy->second, 8u);
  selected = 2;  // equal to the length
  EXPECT_FALSE(drawing_selected_copy(drawings, selected, 7, 8));
}

TEST(OrderVolume, PresetNotionalAndFallback) {
  settings::Settings s = settings::settings_default();
  s.trading.volume = 3;
  s.trading.volumes["BAD"] = -5;
  s.bubble_dom.work_volumes.notional = {100, 0.01, 250, 500, 1000};
  s.bubble_dom.work_volumes.lots = {0, 2, 5, 10, 25};
  s.bubble_dom.volume_choices["SI"] = {settings::VolumeChoiceUnit::Notional, 0};
  s.bubble_dom.volume_choices["TINY"] = {settings::VolumeChoiceUnit::Notional, 1};
  s.bubble_dom.volume_choices["BIG"] = {settings::VolumeChoiceUnit::Lots, 7};
  s.bubble_dom.volume_choices["BAD"] = {settings::VolumeChoiceUnit::Lots, 0};
  // The panel shows SI, yet each case passes its own symbol, and the volume choice follows that
  // argument.
  auto p = panel(1, PanelKind::BubbleDom, "SI");
  struct Case {
    const char* symbol;
    bool known;
    double price;
    uint8_t decimals;
    double want;
  } cases[] = {
      {"SI", true, 6, 2, 16.66},         // cut down, not rounded up
      {"SI", true, 3, 12, 33.33333333},  // decimals above 8 count as 8
      {"SI", false, 6, 2, 3},            // no price: the trading volume
      {"TINY", true, 100, 2, 3},         // below one step
      {"BIG", true, 1, 0, 25},           // slot 7 is slot 4
      {"BAD", true, 1, 0, 1},            // an unusable preset and a negative fallback
      {"OTHER", true, 1, 0, 3},          // slot 0 of the lots is 0: the fallback
  };
  for (const auto& c : cases) {
    auto [set, v] = settings_map_get_by_name(s, p, c.symbol, c.known, c.price, c.decimals);
    EXPECT_TRUE(set);
    // The tolerance is tight enough to see the cap on decimals: 100 / 3 cut at 12 places differs
    // from the 8-place value by about 3.3e-9.
    EXPECT_NEAR(v, c.want, 1e-9) << c.symbol;
  }
  // The panel's own settings win over the global section.
  p.bubble_dom_settings = settings::BubbleDomPanelSettings{};
  // The result 1 is neither the 25 of the global preset for BIG nor the trading volume 3.
  EXPECT_EQ(settings_map_get_by_name(s, p, "BIG", true, 1, 0).second, 1.0);
}

}  // namespace
}  // namespace korvid::ui::app
