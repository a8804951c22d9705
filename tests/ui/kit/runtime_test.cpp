/*
 * Exercises the tables that keep view state between frames: runtime records, row marks, the
 * hovered panel of a window and the last layout. All live in one PanelViewTables and are keyed by
 * panel or window id. Writers create the entry they need, while the panel_runtime_get lookup
 * leaves the table as it was. Time comes from a clock moved by hand, so stamps can be compared
 * exactly.
 */
#include "korvid/ui/kit/runtime.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

namespace korvid::ui::kit {
namespace {

using namespace std::chrono_literals;

struct Runtime : ::testing::Test {
  ManualClock clock;
  PanelViewTables t;
};

TEST_F(Runtime, ReadersNeverCreateAndWritersCreateWithDefaults) {
  // A lookup of an unknown panel answers null and must not leave a record behind.
  EXPECT_EQ(panel_runtime_get(t, 5), nullptr);
  EXPECT_TRUE(t.runtime.empty());

  clock.set_system(std::chrono::system_clock::from_time_t(1709251200));  // 2024-03-01 UTC
  PanelRuntime& r = panel_runtime_mut(t, 5, clock);
  EXPECT_TRUE(r.input.empty());
  // The second call has to return the record made by the first, not replace it, since callers hold
  // the reference.
  EXPECT_EQ(&panel_runtime_mut(t, 5, clock), &r);
  EXPECT_EQ(panel_runtime_get(t, 5), &r);
}

TEST_F(Runtime, RowHoverMarksOnlyTheHoveredRow) {
  // The mark's target of a row; none when the row has no mark.
  auto target = [&](std::uint64_t row) -> std::optional<float> {
    auto it = t.row_hover.find(2);
    if (it == t.row_hover.end()) return std::nullopt;
    auto r = it->second.find(row);
    return r == it->second.end() ? std::nullopt : std::optional<float>(r->second.target);
  };
  // With no rows and no hover the panel still gets its row map, but no marks in it.
  row_hover_update(t, 2, 0, false, 0, clock);  // only the empty row map
  ASSERT_EQ(t.row_hover.count(2), 1u);
  EXPECT_TRUE(t.row_hover[2].empty());

  // With 200 rows, each of 0 to 199 gets a mark, 1 for the hovered row and 0 for the others. Row
  // 200 is past the end and gets none.
  row_hover_update(t, 2, 7, true, 200, clock);
  EXPECT_EQ(target(7), 1.0f);
  EXPECT_EQ(target(6), 0.0f);
  EXPECT_EQ(target(199), 0.0f);
  EXPECT_EQ(target(200), std::nullopt);
  row_hover_update(t, 2, 0, false, 200, clock);  // the pointer left: every row reads 0
  EXPECT_EQ(target(7), 0.0f);
  EXPECT_EQ(target(0), 0.0f);
}

// Rows are marked every frame: a stamp must move only when the row's target changes, or every
// unlit row would read as just fading out.
TEST_F(Runtime, RowHoverStampsOnlyWhenTheTargetChanges) {
  row_hover_update(t, 2, 7, true, 10, clock);
  const Instant lit = clock.now();
  EXPECT_EQ(t.row_hover[2][7].at, lit);
  EXPECT_EQ(t.row_hover[2][6].at, Instant{});  // never lit: faded out long ago
  // The clock moves before the repeated call, so that a stamp written again would differ from lit.
  clock.advance(50ms);
  row_hover_update(t, 2, 7, true, 10, clock);  // the same row again
  EXPECT_EQ(t.row_hover[2][7].at, lit);
  EXPECT_EQ(t.row_hover[2][6].at, Instant{});
  clock.advance(50ms);
  // Two rows change target here, 7 from 1 to 0 and 6 from 0 to 1, so both are stamped now; row 5
  // stays at 0 and keeps its old stamp.
  row_hover_update(t, 2, 6, true, 10, clock);  // the pointer moved one row
  EXPECT_EQ(t.row_hover[2][7].at, clock.now());
  EXPECT_EQ(t.row_hover[2][7].target, 0.0f);
  EXPECT_EQ(t.row_hover[2][6].at, clock.now());
  EXPECT_EQ(t.row_hover[2][5].at, Instant{});
}

TEST_F(Runtime, WindowHoverAndLayouts) {
  window_hover_panel_set(t, 9, std::nullopt);  // nothing to remove
  EXPECT_TRUE(t.hovered_panel.empty());
  window_hover_panel_set(t, 9, 4);
  // A window has one hovered panel at a time, so 6 replaces 4.
  window_hover_panel_set(t, 9, 6);
  EXPECT_EQ(window_hover_panel(t, 9), 6u);
  window_hover_panel_set(t, 9, std::nullopt);
  EXPECT_EQ(window_hover_panel(t, 9), std::nullopt);

  panel_layout_cache_put(t, 3, {1, 2, 3, 4}, {});
  const PanelLayoutMetrics zoomed{26, 22, 36, 36, 12, 8, 2};
  // The second put replaces the whole record, rectangle and metrics together.
  panel_layout_cache_put(t, 3, {5, 6, 7, 8}, zoomed);
  EXPECT_EQ(t.layouts.at(3), (PanelLayoutRecord{{5, 6, 7, 8}, zoomed}));
}

TEST_F(Runtime, RowMetricsScaleFromTheSizeUnlessAFrameLeftARecord) {
  struct Case {
    float h;
    PanelLayoutMetrics want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The metrics are those of size 18 scaled by h / 18: at 36 the factor is 2, so 13 becomes 26 and
  // 11 becomes 22; at 9 it is 0.5. NaN and infinity need a check of their own, because h <= 0 is
  // false for both.
  const Case cases[] = {
      {18, {13, 11, 18, 18, 6, 4, 1}},
      {36, {26, 22, 36, 36, 12, 8, 2}},
      {9, {6.5f, 5.5f, 9, 9, 3, 2, 0.5f}},
      {0, {13, 11, 18, 18, 6, 4, 1}},  // not a usable size: the default
      {-4, {13, 11, 18, 18, 6, 4, 1}},
      {nan, {13, 11, 18, 18, 6, 4, 1}},
      {inf, {13, 11, 18, 18, 6, 4, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(panel_row_metrics(t, 1, c.h), c.want) << c.h;
  const PanelLayoutMetrics laid{20, 15, 27, 24, 7, 5, 1.5f};
  panel_layout_cache_put(t, 1, {0, 0, 100, 100}, laid);
  // Once a layout is recorded its metrics win, whatever size is passed. Panel 2 has no record and
  // still scales from the size.
  EXPECT_EQ(panel_row_metrics(t, 1, 18), laid);
  EXPECT_EQ(panel_row_metrics(t, 2, 36), panel_row_metrics_at(36));
}

TEST_F(Runtime, NoticesCarryTheirKind) {
  panel_notice_set(t, 8, "Укажите объём", clock);
  EXPECT_EQ(panel_runtime_get(t, 8)->notice, "Укажите объём");
  EXPECT_FALSE(panel_runtime_get(t, 8)->notice_info);
  // The two short forms differ only in the flag: panel_notice_set clears notice_info and
  // panel_notice_put sets it, while the third function takes it as an argument. Each call
  // overwrites the one notice of the panel.
  panel_notice_put(t, 8, "Линейка: первая точка", clock);
  EXPECT_EQ(panel_runtime_get(t, 8)->notice, "Линейка: первая точка");
  EXPECT_TRUE(panel_runtime_get(t, 8)->notice_info);
  panel_notice_set_flagged(t, 8, "Не выбран торговый счёт", false, clock);
  EXPECT_FALSE(panel_runtime_get(t, 8)->notice_info);
  EXPECT_EQ(t.runtime.size(), 1u);
}

}  // namespace
}  // namespace korvid::ui::kit
