/*
 * Draws chart drawings, placing previews, the ruler and volume profiles into an in-memory frame,
 * then compares the queued rectangles and text runs with expected numbers. The test geometry maps
 * bar times and prices to pixels, and DrawingsViewInputs carries the state around the drawings,
 * such as the selection, the pointer and the profile caches. Drawing appends to the frame, so a
 * test either clears the list between passes or takes a new frame. The order of the queued items
 * matters, since several checks pick them by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drawing_fixture.h"
#include "korvid/texts/measure_texts.h"
#include "korvid/ui/panels/chart/drawings_render.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::chart {
namespace {

using namespace testing;
using render::RectInstance;
using render::ShapeMode;

// A capture of one frame: the draw list and the queued runs, texts measured at 7 px a
// character (as the layout estimates do).
struct Frame {
  // Declared before text, which is built from this context and would otherwise use it before it
  // exists.
  std::unique_ptr<render::TextContext> ctx = render::text_measure_context_new();
  DrawList list;
  // Counts UTF-8 characters, not bytes, so a Cyrillic label is no wider than a Latin one of the
  // same length.
  DrawingText text{*ctx, [](std::string_view s, float) { return 7.0f * static_cast<float>(utf8::char_count(s)); }, {}};
  UiMetrics theme{};
  settings::ChartColors colors;
  Frame() {
    theme.warning = render::packed_rgba(255, 0, 0, 255);
    theme.panel_background = render::packed_rgba(10, 10, 10, 255);
    theme.text_primary = render::packed_rgba(250, 250, 250, 255);
  }
  // Returns the runs in the order they were queued, so comparing the whole list also checks the
  // drawing order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& r : ctx->queues.main) out.push_back(r.text);
    return out;
  }
  std::vector<RectInstance> capsules() const {
    std::vector<RectInstance> out;
    for (const auto& r : list.rects) {
      // The first shape value is the mode stored as a float. Lines are drawn as capsules, so this
      // filter leaves out fills and handles.
      if (r.shape[0] == static_cast<float>(ShapeMode::Capsule)) out.push_back(r);
    }
    return out;
  }
};

TEST(DrawingsRender, DashesAndDots) {
  Frame f;
  const Rect clip{0, 0, 100, 100};
  // Style 1 is a dash of 6 px and a gap of 4 px. Over 25 px that gives 0 to 6, 10 to 16, and 20 to
  // 25, where the end of the line cuts the last dash short.
  draw_styled_segment(clip, f.list, 10, 10, 35, 10, 1, {1, 1, 1, 1}, 1);
  ASSERT_EQ(f.list.rects.size(), 3u);
  const float want[3][2] = {{0, 6}, {10, 16}, {20, 25}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(f.list.rects[i].pos[0], 10 + want[i][0]);
    // For a capsule, size holds the end point and not an extent, which is why the offset of 10 is
    // added here too.
    EXPECT_FLOAT_EQ(f.list.rects[i].size[0], 10 + want[i][1]);
  }
  f.list.rects.clear();
  // Style 2 draws dots 1.5 px long; in 12 px the third one starts 10 px along.
  draw_styled_segment(clip, f.list, 10, 10, 22, 10, 1, {1, 1, 1, 1}, 2);
  ASSERT_EQ(f.list.rects.size(), 3u);
  EXPECT_FLOAT_EQ(f.list.rects[2].pos[0], 20);
  EXPECT_FLOAT_EQ(f.list.rects[2].size[0], 21.5);
  f.list.rects.clear();
  draw_styled_segment(clip, f.list, -50, 50, 150, 50, 2, {1, 1, 1, 1}, 0);  // cut to the clip
  ASSERT_EQ(f.list.rects.size(), 1u);
  EXPECT_FLOAT_EQ(f.list.rects[0].pos[0], 0);
  EXPECT_FLOAT_EQ(f.list.rects[0].size[0], 100);
}

TEST(DrawingsRender, ColourAlphaAndWidth) {
  Frame f;
  const ChartGeometry g = fixture_geometry();
  ChartDrawing d = drawing(DrawingKind::TrendLine, {{bar_time(0), 150}, {bar_time(10), 160}});
  d.width = 0.5f;
  DrawingsViewInputs view;
  draw_chart_drawings(g, std::vector{d}, view, f.theme, f.colors, f.list, f.text);
  auto caps = f.capsules();
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_FLOAT_EQ(caps[0].color[3], 230 / 255.0f);
  // This value is half the drawn width. The stored width of 0.5 is raised to 1 px; unraised it
  // would give 0.25 here.
  EXPECT_FLOAT_EQ(caps[0].shape[1], 0.5f);  // drawn 1 px wide
  EXPECT_FALSE(f.list.clip);                // switched off at the end

  // The chart's default colour follows; the selected one has its own alpha and its handles.
  Frame s;
  s.colors.drawing_default = settings::Rgba{0, 0, 255, 255};
  s.colors.drawing_selected = settings::Rgba{0, 255, 0, 128};
  // The selection is an index into the list of drawings passed to the call.
  view.selected = 0;
  draw_chart_drawings(g, std::vector{d}, view, s.theme, s.colors, s.list, s.text);
  caps = s.capsules();
  ASSERT_EQ(caps.size(), 1u);
  EXPECT_FLOAT_EQ(caps[0].color[1], 1.0f);
  EXPECT_FLOAT_EQ(caps[0].color[3], 128 / 255.0f);
  EXPECT_EQ(s.list.rects.size(), 3u);  // the line and two handles
  const RectInstance& handle = s.list.rects[1];
  // A handle is a 5 px square centred on its anchor, so its left edge lies 2.5 px before it.
  EXPECT_FLOAT_EQ(handle.pos[0], bar_x(0) - 2.5f);
  EXPECT_FLOAT_EQ(handle.size[0], 5);

  Frame other;
  other.colors.drawing_default = settings::Rgba{0, 0, 255, 255};
  // The selected colour would hide the drawing's own, so the selection is dropped first.
  view.selected.reset();
  d.color = render::packed_rgba(255, 0, 0, 255);
  draw_chart_drawings(g, std::vector{d}, view, other.theme, other.colors, other.list, other.text);
  EXPECT_FLOAT_EQ(other.capsules()[0].color[0], 1.0f);  // its own colour stays
}

TEST(DrawingsRender, HiddenDrawsNothing) {
  Frame f;
  ChartDrawing d = drawing(DrawingKind::Fibonacci, {{bar_time(0), 100}, {bar_time(10), 200}});
  d.hidden = true;
  DrawingsViewInputs view;
  // The drawing is selected as well, to show that hiding wins: no line, no handles and no labels.
  view.selected = 0;
  draw_chart_drawings(fixture_geometry(), std::vector{d}, view, f.theme, f.colors, f.list, f.text);
  EXPECT_TRUE(f.list.rects.empty());
  EXPECT_TRUE(f.texts().empty());
}

TEST(DrawingsRender, Labels) {
  Frame f;
  const ChartGeometry g = fixture_geometry();
  std::vector<DrawingPoint> ten;
  // Ten points but eight labels: the marks run 1 to 5 and A to C, and the points beyond the eighth
  // get none.
  for (int i = 0; i < 10; ++i) ten.push_back({bar_time(i * 5), 150.0 + i});
  std::vector<ChartDrawing> ds = {
      drawing(DrawingKind::Fibonacci, {{bar_time(0), 100}, {bar_time(10), 200}}),
      drawing(DrawingKind::ElliotWave, ten),
      drawing(DrawingKind::Text, {{bar_time(5), 150}}),
      drawing(DrawingKind::HorizontalLine, {{bar_time(5), 123.4}}),
  };
  // Empty text is drawn as the placeholder "Текст", so the drawing remains visible.
  ds[2].text = "";
  DrawingsViewInputs view;
  // Even with 0 decimals asked for, the labels keep two, as in 123.40. A Fibonacci level is the
  // start price plus its share of the range: 100 + 0.236 * 100 = 123.60.
  view.price_decimals = 0;
  draw_chart_drawings(g, ds, view, f.theme, f.colors, f.list, f.text);
  const std::vector<std::string> want = {"0.0% 100.00",  "23.6% 123.60", "38.2% 138.20", "50.0% 150.00",
                                         "61.8% 161.80", "78.6% 178.60", "100.0% 200.00", "1",
                                         "2",            "3",            "4",             "5",
                                         "A",            "B",            "C",             "Текст",
                                         "123.40"};
  EXPECT_EQ(f.texts(), want);
  // The horizontal line is the last drawing, so its price label is the last run queued.
  const auto& price = f.ctx->queues.main.back();
  EXPECT_FLOAT_EQ(price.x, 854);
  EXPECT_FLOAT_EQ(price.y, price_y(123.4) - 6.5f);
}

TEST(DrawingsRender, PlacingPreview) {
  Frame f;
  std::vector<DrawingPoint> placed = {{bar_time(2), 150}};
  DrawingsViewInputs view;
  view.placing = placed;
  view.active_tool = static_cast<uint8_t>(DrawingKind::TrendLine);
  draw_chart_drawings(fixture_geometry(), {}, view, f.theme, f.colors, f.list, f.text);
  EXPECT_EQ(f.list.rects.size(), 1u);  // the anchor mark; no pointer, no line
  view.pointer = std::pair{300.0f, 100.0f};
  // The second pass would otherwise add to the rectangles of the first.
  f.list.rects.clear();
  draw_chart_drawings(fixture_geometry(), {}, view, f.theme, f.colors, f.list, f.text);
  EXPECT_EQ(f.capsules().size(), 1u);
  view.active_tool = static_cast<uint8_t>(DrawingKind::VolumeProfileWindow);
  f.list.rects.clear();
  draw_chart_drawings(fixture_geometry(), {}, view, f.theme, f.colors, f.list, f.text);
  // A box with solid sides would need only four capsules, so more than four means the sides are
  // broken into dashes.
  EXPECT_GT(f.capsules().size(), 4u);  // a dashed box
}

TEST(DrawingsRender, RulerTexts) {
  EXPECT_EQ(texts::ruler_measure_text(5, 5, 18, 5400, 2), "Δ +5.00 (+5.00%) · 18 бар · 1 ч 30 мин");
  // The percent is taken from the start price, -5 / 105 = -4.76%. A fractional bar count shows one
  // decimal, so 50 / 60 becomes 0.8.
  EXPECT_EQ(texts::ruler_measure_text(-5, -5.0 / 105 * 100, 50.0 / 60, 50, 1), "Δ -5.0 (-4.76%) · 0.8 бар · 50 с");
  Frame f;
  // With bars of 300 seconds, 18 bars make 5400 seconds, the 1 h 30 min of the expected text.
  const ChartGeometry g = fixture_geometry(300);
  draw_chart_ruler(g, {bar_time(0, 300), 100}, {bar_time(18, 300), 105}, f.theme, 13, 2, f.list, f.text);
  EXPECT_EQ(f.texts(), std::vector<std::string>{"Δ +5.00 (+5.00%) · 18 бар · 1 ч 30 мин"});
  Frame zero;  // a start price of 0 gives a percent of 0
  ChartGeometry unit = g;
  // Places price 0 at y 220 and price 1 at y 120, far enough apart for the ruler to be drawn.
  unit.price_to_y = [](double p) { return static_cast<float>(220 - 100 * p); };
  draw_chart_ruler(unit, {bar_time(0, 300), 0}, {bar_time(1, 300), 1}, zero.theme, 13, 2, zero.list, zero.text);
  ASSERT_EQ(zero.texts().size(), 1u);
  // rfind with position 0 tests only the start of the string, so the rest of the label is left
  // open.
  EXPECT_EQ(zero.texts()[0].rfind("Δ +1.00 (+0.00%) ·", 0), 0u);
  Frame near;  // two points 2 px apart draw nothing
  draw_chart_ruler(g, {bar_time(5, 300), 150}, {bar_time(5, 300), 150.5}, near.theme, 13, 2, near.list, near.text);
  EXPECT_TRUE(near.list.rects.empty());
  Frame top;  // near the top the label is pushed down to the plot's top
  draw_chart_ruler(g, {bar_time(1, 300), 199}, {bar_time(9, 300), 199.5}, top.theme, 13, 2, top.list, top.text);
  EXPECT_FLOAT_EQ(top.ctx->queues.main[0].y, 20);
}

// One frame of a dynamic volume profile over bars 10 to 30 with this cache.
void draw_dynamic_profile(const VolumeProfileCache& cache, Frame& f) {
  const ChartGeometry g = fixture_geometry();
  ChartDrawing d = drawing(DrawingKind::VolumeProfileDynamic, {{bar_time(10), 130}, {bar_time(30), 170}});
  // Caches are matched to drawings by index, so this single entry belongs to the single drawing
  // below.
  std::vector<std::optional<VolumeProfileCache>> caches = {cache};
  DrawingsViewInputs view;
  view.caches = caches;
  draw_chart_drawings(g, std::vector{d}, view, f.theme, f.colors, f.list, f.text);
}

TEST(DrawingsRender, ProfileAlphas) {
  VolumeProfileCache cache;
  cache.step = 100000;
  // The volumes add up to 20 and 10, so the second bar must be half as long as the first, 80 px
  // against 160.
  cache.cells = {{14000000, 10, 10, 1, 1}, {15000000, 5, 5, 1, 1}};
  cache.poc = 14000000;
  cache.total = 30;
  Frame f;
  draw_dynamic_profile(cache, f);
  std::vector<float> plain_alphas;
  std::vector<float> bar_widths;
  for (const auto& r : f.list.rects) {
    // Mode 0 is a plain rectangle. This skips the capsules of the outline, and here size is a real
    // width, not an end point.
    if (r.shape[0] == 0) {
      plain_alphas.push_back(r.color[3]);
      bar_widths.push_back(r.size[0]);
    }
  }
  ASSERT_EQ(plain_alphas.size(), 3u);  // the box fill and two bars
  // The box fill is queued first and fainter, so the bars lie on top of it.
  EXPECT_FLOAT_EQ(plain_alphas[0], 16 / 255.0f);
  EXPECT_FLOAT_EQ(plain_alphas[1], 90 / 255.0f);
  EXPECT_FLOAT_EQ(bar_widths[1], 160);  // the largest bucket fills the box width
  EXPECT_FLOAT_EQ(bar_widths[2], 80);
  EXPECT_EQ(f.texts(), std::vector<std::string>{"30"});
}

// The boxed profile's caption is its total as a shortened volume with two decimals.
TEST(DrawingsRender, ProfileCaptionIsTheShortenedTotal) {
  const struct {
    uint64_t total;
    bool partial;
    std::vector<std::string> want;
  } cases[] = {{1234567, false, {"1.23M"}},
               {1500, true, {"1.50k · частично"}},
               {243000, false, {"243.00k"}},
               {999, false, {"999"}},
               {0, false, {}}};
  // Below 1000 the number is shown without a suffix or decimals, and a total of 0 gives no caption
  // at all. Otherwise 1234567 / 1000000 is shown as 1.23M.
  for (const auto& c : cases) {
    VolumeProfileCache cache;
    cache.step = 100000;
    // The cell stays the same while the total varies, so the caption must come from the cache's
    // total and not from a sum over the cells.
    cache.cells = {{14000000, 10, 10, 1, 1}};
    cache.poc = 14000000;
    cache.total = c.total;
    // This flag adds "частично" after the number.
    cache.flag_a = c.partial;
    Frame f;
    draw_dynamic_profile(cache, f);
    EXPECT_EQ(f.texts(), c.want) << c.total;
  }
}

}  // namespace
}  // namespace korvid::ui::panels::chart
