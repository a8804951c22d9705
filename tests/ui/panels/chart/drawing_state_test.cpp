// The chart's drawing list with its undo history, the tool steps and the drag of a drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/panels/chart/drawing_state.h"

namespace korvid::ui::panels::chart {
namespace {

// The second anchor lies 60 time units later and 1 higher, so trend(600, 100) runs from {600, 100}
// to {660, 101}.
ChartDrawing trend(int64_t t, double p) {
  ChartDrawing d = chart_drawing_new(DrawingKind::TrendLine);
  d.points = {{t, p}, {t + 60, p + 1}};
  return d;
}

TEST(DrawingList, UndoKeepsFiftyStepsAndRedoComesBack) {
  ChartDrawingSet s;
  // Each add raises the revision, but only the last 50 steps stay on the undo stack. Fifty undos
  // therefore stop at the list as it was after the tenth add, with 10 items, and a further undo
  // has nothing to take.
  for (int i = 0; i < 60; ++i) drawings_add(s, trend(i * 60, 100));
  EXPECT_EQ(s.undo.size(), 50u);
  EXPECT_EQ(s.revision, 60u);
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(drawings_undo(s));
  EXPECT_EQ(s.items.size(), 10u);
  EXPECT_FALSE(drawings_undo(s));
  ASSERT_TRUE(drawings_redo(s));
  EXPECT_EQ(s.items.size(), 11u);
  // This undo leaves a step on the redo stack, which the add below must discard. Without it the
  // last check would pass on an empty stack.
  ASSERT_TRUE(drawings_undo(s));
  EXPECT_EQ(s.items.size(), 10u);
  // A new step empties the redo stack.
  drawings_add(s, trend(0, 1));
  EXPECT_FALSE(drawings_redo(s));
}

// A redo onto a full undo stack keeps it within its limit (the oldest step goes).
TEST(DrawingList, RedoKeepsTheUndoLimit) {
  ChartDrawingSet s;
  // A full stack built by hand. Only its front snapshot holds a drawing, so an empty front after
  // the redo shows that this one went and not a newer one.
  s.undo.assign(kDrawingUndoLimit, {});
  s.undo.front().push_back(trend(1, 1));
  s.redo.push_back({trend(2, 2)});
  ASSERT_TRUE(drawings_redo(s));
  EXPECT_EQ(s.undo.size(), kDrawingUndoLimit);
  EXPECT_TRUE(s.undo.front().empty());  // the oldest step dropped
  EXPECT_EQ(s.items.size(), 1u);
}

TEST(DrawingList, ConditionalStepsAndNaN) {
  ChartDrawingSet s;
  drawings_add(s, trend(0, 100));
  const uint64_t rev = s.revision;
  // The second argument is the list before the edit. Here it equals the present list, so neither a
  // step nor a new revision is recorded.
  EXPECT_FALSE(drawings_commit_if_changed(s, s.items));
  EXPECT_EQ(s.revision, rev);
  std::vector<ChartDrawing> before = s.items;
  // The list is edited in place, so the copy taken above is what lets the commit see a difference.
  s.items[0].profile_side = ProfileSide::Left;
  EXPECT_TRUE(drawings_commit_if_changed(s, before));
  s.items[0].points[0].price = std::nan("");
  EXPECT_TRUE(drawings_commit_if_changed(s, s.items));  // a NaN price never equals its copy
  // With one drawing in the list, index 1 is past the end and the removal is refused.
  EXPECT_FALSE(drawings_remove(s, 1));
  EXPECT_TRUE(drawings_remove(s, 0));
  EXPECT_TRUE(s.items.empty());
}

TEST(DrawingList, DuplicateIsAnHourLaterAndSaturates) {
  ChartDrawingSet s;
  // Both anchors still fit, the later one at the maximum minus 40, but neither has an hour of
  // headroom. The copy's time must stop at the maximum instead of wrapping round.
  drawings_add(s, trend(std::numeric_limits<int64_t>::max() - 100, 5));
  const auto i = drawings_duplicate(s, 0);
  ASSERT_EQ(i, std::optional<size_t>(1));
  EXPECT_EQ(s.items[1].points[0].time, std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(drawings_duplicate(s, 7));
}

TEST(DrawingTool, PressesPerKind) {
  struct Case {
    DrawingKind kind;
    int presses_to_finish;  // 0: never finishes on a press
  };
  for (const Case& c : {Case{DrawingKind::HorizontalLine, 1}, Case{DrawingKind::TrendLine, 2},
                        Case{DrawingKind::ParallelChannel, 3}, Case{DrawingKind::ElliotWave, 0}}) {
    ChartDrawingUi ui;
    drawing_ui_arm(ui, static_cast<uint8_t>(c.kind));
    int finished_at = 0;
    // Ten presses bound the loop for a kind that never finishes by itself.
    for (int k = 1; k <= 10 && finished_at == 0; ++k) {
      auto step = drawing_tool_add_point(ui, {k * 60, 100.0 + k});
      ASSERT_TRUE(step);
      if (auto* d = std::get_if<ChartDrawing>(&*step)) {
        finished_at = k;
        EXPECT_EQ(d->kind, c.kind);
        EXPECT_EQ(d->points.size(), static_cast<size_t>(k));
        // Finishing also disarms the tool and clears the pending points, so the next press cannot
        // extend the finished drawing.
        EXPECT_EQ(ui.active_tool, kNoDrawingKind);
        EXPECT_TRUE(ui.pending_points.empty());
      }
    }
    EXPECT_EQ(finished_at, c.presses_to_finish) << static_cast<int>(c.kind);
    if (c.kind == DrawingKind::ElliotWave) {
      // Ten presses leave eight pending points, so the tool caps their number.
      EXPECT_EQ(ui.pending_points.size(), 8u);
    }
  }
  ChartDrawingUi none;
  EXPECT_FALSE(drawing_tool_add_point(none, {0, 1}));
  // A dynamic profile on one bar and one price is no drawing.
  ChartDrawingUi dyn;
  drawing_ui_arm(dyn, static_cast<uint8_t>(DrawingKind::VolumeProfileDynamic));
  ASSERT_TRUE(drawing_tool_add_point(dyn, {60, 5}));
  EXPECT_FALSE(drawing_tool_add_point(dyn, {60, 5}));
}

TEST(DrawingDragTest, BodyMovesEveryAnchorAndTheHandleOne) {
  ChartDrawingSet s;
  drawings_add(s, trend(600, 100));
  // With no handle index the whole drawing moves by the pointer's travel. From {630, 100.5} to
  // {750, 98.5} is +120 and -2, which takes {600, 100} to {720, 98} and {660, 101} to {780, 99}.
  DrawingDrag body{std::nullopt, s.items[0].points, 0, {630, 100.5}, false};
  ASSERT_TRUE(drawing_drag_apply(s, body, {750, 98.5}));
  EXPECT_EQ(s.items[0].points[0], (DrawingPoint{720, 98}));
  EXPECT_EQ(s.items[0].points[1], (DrawingPoint{780, 99}));
  const size_t undo = s.undo.size();
  EXPECT_TRUE(drawings_commit_drag(s, body));
  EXPECT_EQ(s.undo.size(), undo + 1);
  ASSERT_TRUE(drawings_undo(s));
  EXPECT_EQ(s.items[0].points[0], (DrawingPoint{600, 100}));
  // Index 1 restricts the drag to the second anchor. The press lies exactly on it, so it ends at
  // the pointer, {900, 90}.
  DrawingDrag handle{1, s.items[0].points, 0, {660, 101}, false};
  ASSERT_TRUE(drawing_drag_apply(s, handle, {900, 90}));
  EXPECT_EQ(s.items[0].points[0], (DrawingPoint{600, 100}));
  EXPECT_EQ(s.items[0].points[1], (DrawingPoint{900, 90}));
  // A drag that ends where it started records nothing.
  DrawingDrag still{std::nullopt, s.items[0].points, 0, {600, 100}, false};
  EXPECT_FALSE(drawings_commit_drag(s, still));
}

TEST(DrawingDefaults, ChartDefaultsAreClamped) {
  settings::ChartSettings s;
  // Finite widths are clamped to 1 to 6, while infinity falls back to 1.5 and not to the upper
  // bound.
  for (auto [in, want] : {std::pair{0.2f, 1.0f}, {9.0f, 6.0f}, {std::numeric_limits<float>::infinity(), 1.5f}}) {
    s.drawing_defaults.width = in;
    EXPECT_EQ(drawing_with_chart_defaults(trend(0, 1), s).width, want);
  }
  // 300 must end as 255; cutting it to a byte would give 44.
  s.drawing_defaults.fill_alpha = 300;
  s.drawing_defaults.line = settings::LineStyle::Dot;
  const ChartDrawing d = drawing_with_chart_defaults(trend(0, 1), s);
  EXPECT_EQ(d.fill_alpha, 255);
  EXPECT_EQ(d.line, 2);
  EXPECT_EQ(d.color, render::packed_rgba(255, 200, 80, 255));
}

}  // namespace
}  // namespace korvid::ui::panels::chart
