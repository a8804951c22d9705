/*
 * Checks how a drawing stored as times and prices becomes screen points and clipped segments, and
 * how a pointer position is matched back to a drawing or one of its handles. Expected numbers
 * follow from the fixture: prices 200 to 100 span y 20 to 420, bar k is centred at 54 + 8k, and
 * its slot reaches 4 px to either side. Segment order and direction matter, because cases index
 * into the result and compare its ends in order. The picking cases use the same geometry and add a
 * selection and cached volume profiles, which affect where handles are found.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drawing_fixture.h"
#include "korvid/ui/panels/chart/drawing_geometry.h"
#include "korvid/ui/panels/chart/drawing_pick.h"

namespace korvid::ui::panels::chart {
namespace {

using namespace testing;

// Starts from an empty vector on each call, so the count is that of one drawing alone.
std::vector<Segment> segments_of(const ChartGeometry& g, const ChartDrawing& d) {
  std::vector<Segment> out;
  drawing_segments(g, d, out);
  return out;
}

void expect_segment(const Segment& s, float x0, float y0, float x1, float y1) {
  EXPECT_NEAR(s.x0, x0, 1e-3);
  EXPECT_NEAR(s.y0, y0, 1e-3);
  EXPECT_NEAR(s.x1, x1, 1e-3);
  EXPECT_NEAR(s.y1, y1, 1e-3);
}

TEST(DrawingGeometry, ScreenPointsAndLead) {
  ChartGeometry g = fixture_geometry();
  std::vector<ScreenPoint> pts;
  drawing_screen_points(g, std::vector<DrawingPoint>{{bar_time(0), 150}, {bar_time(10) + 30, 200}}, pts);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0], (ScreenPoint{54, 220}));
  EXPECT_FLOAT_EQ(pts[1].x, 58 + 80);  // halfway between bar 10 and 11
  g.bars = 90;
  g.empty_right = 5;  // five slots of lead on the left
  // The lead is what remains of the slots: 100 - 90 bars - 5 empty on the right = 5, or 40 px. The
  // vector still holds the two earlier points, so the call has to replace its contents, not
  // append.
  drawing_screen_points(g, std::vector<DrawingPoint>{{bar_time(0), 150}}, pts);
  EXPECT_FLOAT_EQ(pts[0].x, 54 + 40);
  g.slot_width = NAN;
  drawing_screen_points(g, std::vector<DrawingPoint>{{bar_time(0), 150}}, pts);
  EXPECT_TRUE(pts.empty());
}

// Without bars only Fibonacci has segments.
TEST(DrawingGeometry, NoBarsNoGeometryButFibonacci) {
  ChartGeometry g = fixture_geometry();
  g.has_bars = false;
  for (uint8_t c = 0; c < kDrawingKindCount; ++c) {
    const DrawingKind k = *drawing_kind_from_code(c);
    // Three anchors satisfy the kinds that need that many, such as channels, so an empty result
    // comes from the missing bars and not from missing anchors.
    ChartDrawing d = drawing(k, {{bar_time(1), 150}, {bar_time(5), 160}, {bar_time(9), 140}});
    EXPECT_EQ(drawing_anchor_rect(g, d), std::nullopt);
    EXPECT_EQ(segments_of(g, d).size(), k == DrawingKind::Fibonacci ? 7u : 0u) << int(c);
  }
}

TEST(DrawingGeometry, SegmentsByKind) {
  const ChartGeometry g = fixture_geometry();
  // A trend line from outside to outside crossing the plot: the crossing part.
  auto cross = segments_of(g, drawing(DrawingKind::TrendLine, {{bar_time(-20), 150}, {bar_time(120), 150}}));
  ASSERT_EQ(cross.size(), 1u);
  expect_segment(cross[0], 50, 220, 850, 220);
  EXPECT_TRUE(segments_of(g, drawing(DrawingKind::TrendLine, {{bar_time(-20), 250}, {bar_time(120), 260}})).empty());
  // Rays and lines with coinciding anchors give nothing.
  EXPECT_TRUE(segments_of(g, drawing(DrawingKind::Ray, {{bar_time(3), 150}, {bar_time(3), 150}})).empty());
  EXPECT_TRUE(segments_of(g, drawing(DrawingKind::ExtendedLine, {{bar_time(3), 150}, {bar_time(3), 150}})).empty());
  // A ray from outside pointing away: nothing; pointing in: it starts at the edge.
  EXPECT_TRUE(segments_of(g, drawing(DrawingKind::Ray, {{bar_time(-5), 150}, {bar_time(-10), 150}})).empty());
  auto in = segments_of(g, drawing(DrawingKind::Ray, {{bar_time(-5), 150}, {bar_time(0), 150}}));
  ASSERT_EQ(in.size(), 1u);
  expect_segment(in[0], 50, 220, 850, 220);
  auto ext = segments_of(g, drawing(DrawingKind::ExtendedLine, {{bar_time(10), 150}, {bar_time(20), 150}}));
  ASSERT_EQ(ext.size(), 1u);
  expect_segment(ext[0], 50, 220, 850, 220);
  // A horizontal ray ignores its second anchor.
  auto hray = segments_of(g, drawing(DrawingKind::HorizontalRay, {{bar_time(10), 150}, {bar_time(2), 190}}));
  ASSERT_EQ(hray.size(), 1u);
  expect_segment(hray[0], bar_x(10), 220, 850, 220);
  auto crossline = segments_of(g, drawing(DrawingKind::CrossLine, {{bar_time(10), 150}}));
  ASSERT_EQ(crossline.size(), 2u);
  expect_segment(crossline[1], bar_x(10), 20, bar_x(10), 420);
  // Channels need three anchors; with three outside the plot both lines still cross it.
  EXPECT_TRUE(segments_of(g, drawing(DrawingKind::ParallelChannel, {{bar_time(1), 150}, {bar_time(5), 160}})).empty());
  // The first two anchors, at x -26 and 14, set the slope, and the third gives the second line its
  // price of 120. Both lines run on past their anchors across the full plot width.
  auto channel = segments_of(
      g, drawing(DrawingKind::ParallelChannel, {{bar_time(-10), 150}, {bar_time(-5), 150}, {bar_time(-8), 120}}));
  ASSERT_EQ(channel.size(), 2u);
  expect_segment(channel[1], 50, price_y(120), 850, price_y(120));
  // An arrow whose anchors coincide: shaft and head, all of zero length at the tip.
  auto arrow = segments_of(g, drawing(DrawingKind::Arrow, {{bar_time(10), 150}, {bar_time(10), 150}}));
  ASSERT_EQ(arrow.size(), 3u);
  for (const Segment& s : arrow) expect_segment(s, bar_x(10), 220, bar_x(10), 220);
  auto head = segments_of(g, drawing(DrawingKind::Arrow, {{bar_time(0), 150}, {bar_time(10), 150}}));
  ASSERT_EQ(head.size(), 3u);
  // Each head stroke starts at the tip and goes 10 px back along the shaft and 4 px to one side.
  expect_segment(head[1], bar_x(10), 220, bar_x(10) - 10, 224);
  expect_segment(head[2], bar_x(10), 220, bar_x(10) - 10, 216);
  EXPECT_TRUE(segments_of(g, drawing(DrawingKind::Text, {{bar_time(1), 150}})).empty());
  auto rect = segments_of(g, drawing(DrawingKind::Rectangle, {{bar_time(10), 150}, {bar_time(0), 160}}));
  ASSERT_EQ(rect.size(), 4u);
  // The anchors are given lower right first, then upper left. The corners are sorted, so the top
  // edge still runs from bar 0 to bar 10 at price 160.
  expect_segment(rect[0], bar_x(0), price_y(160), bar_x(10), price_y(160));  // top edge first
  auto wave = segments_of(g, drawing(DrawingKind::ElliotWave, {{bar_time(0), 150}, {bar_time(1), 160}, {bar_time(2), 150},
                                                              {bar_time(3), 170}}));
  EXPECT_EQ(wave.size(), 3u);
}

TEST(DrawingGeometry, FibonacciLevels) {
  const ChartGeometry g = fixture_geometry();
  // With equal prices the seven levels fall on one line, and each still gives its own segment.
  EXPECT_EQ(segments_of(g, drawing(DrawingKind::Fibonacci, {{bar_time(1), 150}, {bar_time(5), 150}})).size(), 7u);
  // 150 to 250: levels 150, 173.6, 188.2, 200 lie in the plot (200 on its top edge).
  auto part = segments_of(g, drawing(DrawingKind::Fibonacci, {{bar_time(1), 150}, {bar_time(5), 250}}));
  ASSERT_EQ(part.size(), 4u);
  // Levels count from the first anchor: 150 + 0.236 x 100 = 173.6, which is y 125.6. The three
  // levels above price 200 are dropped.
  EXPECT_NEAR(part[1].y0, price_y(173.6), 1e-3);
}

TEST(DrawingGeometry, VolumeProfileBoundaries) {
  const ChartGeometry g = fixture_geometry();
  EXPECT_TRUE(segments_of(g, drawing(DrawingKind::VolumeProfile, {{-60, 150}, {bar_time(3), 150}})).empty());
  auto one = segments_of(g, drawing(DrawingKind::VolumeProfile, {{bar_time(4), 150}, {bar_time(4), 160}}));
  ASSERT_EQ(one.size(), 2u);
  // A profile covers whole bars, so its sides lie on slot boundaries, not bar centres. Bar 4 is
  // centred at 86, and two anchors on it still give 82 to 90, one slot wide.
  EXPECT_FLOAT_EQ(one[0].x0, bar_x(4) - 4);
  EXPECT_FLOAT_EQ(one[1].x0 - one[0].x0, 8);
  auto dyn = segments_of(g, drawing(DrawingKind::VolumeProfileDynamic, {{bar_time(2), 150}, {bar_time(6), 160}}));
  EXPECT_EQ(dyn.size(), 4u);
}

TEST(DrawingGeometry, ClipLineToRect) {
  const Rect r{0, 0, 10, 10};
  // The last argument chooses between line and ray: true extends past both points, giving x 0 to
  // 10, and false starts at the first point, giving 2 to 10. Equal points have no direction, so
  // they give nothing.
  auto s = clip_line_to_rect(r, {2, 5}, {3, 5}, true);
  ASSERT_TRUE(s);
  expect_segment(*s, 0, 5, 10, 5);
  auto ray = clip_line_to_rect(r, {2, 5}, {3, 5}, false);
  expect_segment(*ray, 2, 5, 10, 5);
  EXPECT_FALSE(clip_line_to_rect(r, {2, 5}, {2, 5}, true));
  // A zero-length segment inside survives as one.
  EXPECT_TRUE(clip_segment_to_rect(r, {4, 4}, {4, 4}));
}

// ---- pick ----

struct PickCase {
  const char* name;
  std::vector<ChartDrawing> drawings;
  std::optional<size_t> selected;
  float x, y;
  // Holds the tag, the anchor index for a handle, and the index of the drawing. A default value
  // means that nothing was hit.
  DrawingPick want;
};

TEST(DrawingPick, Table) {
  using Tag = DrawingPick::Tag;
  const float y150 = price_y(150);
  ChartDrawing trend = drawing(DrawingKind::TrendLine, {{bar_time(0), 150}, {bar_time(50), 150}});
  ChartDrawing hidden_trend = trend;
  hidden_trend.hidden = true;
  // Covers x 54 to 454 and y 180 to 260, so the trend line at y 220 runs through it and one point
  // can hit both drawings.
  ChartDrawing box = drawing(DrawingKind::Rectangle, {{bar_time(0), 140}, {bar_time(50), 160}});
  ChartDrawing text = drawing(DrawingKind::Text, {{bar_time(10), 150}});
  ChartDrawing dyn = drawing(DrawingKind::VolumeProfileDynamic, {{bar_time(-30), 150}, {bar_time(-20), 160}});
  ChartDrawing win = drawing(DrawingKind::VolumeProfileWindow, {{bar_time(10), 150}, {bar_time(20), 160}});
  const PickCase cases[] = {
      {"5 px from a line", {trend}, std::nullopt, bar_x(20), y150 + 5, {Tag::Body, 0, 0}},
      {"5.1 px from a line", {trend}, std::nullopt, bar_x(20), y150 + 5.1f, {}},
      {"hidden never", {hidden_trend}, std::nullopt, bar_x(20), y150, {}},
      {"hidden selected has no handles", {hidden_trend}, 0, bar_x(0), y150, {}},
      {"handle of the selected", {trend}, 0, bar_x(50) + 3, y150 - 3, {Tag::Handle, 1, 0}},
      {"handle beats a body above", {trend, box}, 0, bar_x(0), y150, {Tag::Handle, 0, 0}},
      {"later one on top", {trend, box}, std::nullopt, bar_x(20), y150, {Tag::Body, 0, 1}},
      {"rectangle inside", {box}, std::nullopt, bar_x(25), price_y(145), {Tag::Body, 0, 0}},
      {"rectangle frame from outside", {box}, std::nullopt, bar_x(50) + 4, price_y(145), {Tag::Body, 0, 0}},
      {"text box 35 px", {text}, std::nullopt, bar_x(10) + 34, y150 - 10, {Tag::Body, 0, 0}},
      {"text box ends", {text}, std::nullopt, bar_x(10) + 35.5f, y150 - 10, {}},
      {"dynamic profile without box", {dyn}, std::nullopt, 50, y150, {}},
      {"window profile without range on its segments", {win}, std::nullopt, bar_x(10) - 4, 100, {Tag::Body, 0, 0}},
  };
  const ChartGeometry g = fixture_geometry();
  for (const auto& c : cases) {
    // The empty cache list leaves the profiles without a price range, so the window profile is
    // picked by its side line at x 130, even at y 100, well above its anchors.
    EXPECT_EQ(pick_drawing_at(g, c.drawings, c.selected, {}, c.x, c.y), c.want) << c.name;
  }
}

TEST(DrawingPick, TextNearTheRightEdgeShiftsLeft) {
  const ChartGeometry g = fixture_geometry();
  auto box = text_label_box(g, drawing(DrawingKind::Text, {{bar_time(99), 150}}));
  ASSERT_TRUE(box);
  // From x 846 a 35 px box would end at 881, so it moves left until it ends at the plot's right
  // edge.
  EXPECT_FLOAT_EQ(box->x, 850 - 35);
  ChartDrawing low = drawing(DrawingKind::Text, {{bar_time(5), 97}});  // below the plot
  EXPECT_FLOAT_EQ(text_label_box(g, low)->y, 420 - 14);
}

TEST(DrawingPick, WindowProfileSideHandles) {
  const ChartGeometry g = fixture_geometry();
  // The later bar comes first here, so anchor order is the reverse of screen order and a handle
  // index taken from the side alone would be wrong.
  ChartDrawing win = drawing(DrawingKind::VolumeProfileWindow, {{bar_time(20), 150}, {bar_time(10), 160}});
  VolumeProfileCache cache;
  cache.step = 100000;  // 1.0
  cache.cells = {{14000000, 5, 5, 1, 1}, {15000000, 1, 1, 1, 1}};
  std::vector<std::optional<VolumeProfileCache>> caches = {cache};
  // The cells span price 140 to the top of the 150 row at 151, or y 260 to 216. The side handles
  // sit halfway at y 238, not at the anchors' own y of 220 and 180.
  const float mid = (price_y(140) + price_y(151)) / 2;
  // The left handle is the earlier anchor's (index 1 here).
  EXPECT_EQ(pick_drawing_at(g, std::vector{win}, 0, caches, bar_x(10) - 4, mid),
            (DrawingPick{DrawingPick::Tag::Handle, 1, 0}));
  EXPECT_EQ(pick_drawing_at(g, std::vector{win}, 0, caches, bar_x(20) + 4, mid),
            (DrawingPick{DrawingPick::Tag::Handle, 0, 0}));
}

}  // namespace
}  // namespace korvid::ui::panels::chart
