#include <array>
#include <cmath>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/panels/heatmap/raster.h"
#include "ui/panels/support.h"

namespace korvid::ui::panels::heatmap {
namespace {

using namespace testing;

// One column per cell list entry group; rows 16 from key 100.
HeatmapModel model_of(std::vector<std::vector<HeatmapCell>> columns, uint64_t scale_max, uint32_t rows = 16) {
  HeatmapModel m;
  m.rows = rows;
  m.base_row = 100;
  m.step = 1000;
  m.scale_max = scale_max;
  m.resolution = 1;
  m.window_start = 1000;
  m.rebuild_counter = 1;
  m.bottom_price = 1.0;
  m.top_price = (100.0 + rows) / 100.0;
  m.price_decimals = 2;
  for (size_t c = 0; c < columns.size(); ++c) {
    m.columns.push_back({1000 + c, static_cast<uint32_t>(m.cells.size()), static_cast<uint32_t>(columns[c].size())});
    for (HeatmapCell cell : columns[c]) {
      cell.column = static_cast<uint16_t>(c);
      m.cells.push_back(cell);
    }
  }
  m.column_count = static_cast<uint32_t>(columns.size());
  m.window_end = 1000 + columns.size() - 1;
  return m;
}

TEST(HeatmapRaster, GeometryColoursAndAlphas) {
  const UiMetrics theme = factory_theme();
  settings::HeatmapSettings s;
  HeatmapRenderCache cache;
  const HeatmapModel tall = model_of({{{100, 1, 0, 0, 1}}}, 100, 400);
  const HeatmapRaster* r = heatmap_raster(cache, 1, tall, s, theme, 200);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rows_per_texel, 2u);
  EXPECT_EQ(r->height, 200u);
  EXPECT_EQ(heatmap_raster(cache, 2, model_of({{{100, 1, 0, 0, 1}}}, 100), s, theme, 1)->height, 1u);

  // Rows 115 .. 100 from the top texel; alpha = (min(1, U / 100) x 0.85 + 0.15) x 255.
  const HeatmapModel m = model_of({{{100, 10, 30, 0, 1}, {101, 30, 30, 0, 1}, {102, 50, 0, 0, 1}, {103, 200, 0, 0, 1}}}, 100);
  r = heatmap_raster(cache, 3, m, s, theme, 16);
  auto texel = [&](uint64_t key) { return &r->pixels[(115 - key) * r->width * 4]; };
  EXPECT_EQ(texel(100)[0], render::rgba_red(theme.trade_sell));
  EXPECT_EQ(texel(101)[0], render::rgba_red(theme.trade_buy));
  EXPECT_EQ(texel(102)[3], 147);
  EXPECT_EQ(texel(103)[3], 255);
  EXPECT_EQ(texel(104)[3], 0);
  const uint64_t version = r->version;
  EXPECT_EQ(heatmap_raster(cache, 3, m, s, theme, 16)->version, version);  // nothing changed: reused
  EXPECT_GT(heatmap_raster(cache, 3, m, s, theme, 8)->version, version);   // plot height changed
  EXPECT_EQ(heatmap_raster(cache, 4, HeatmapModel{}, s, theme, 16), nullptr);

  EXPECT_FLOAT_EQ(heatmap_min_opacity(2), 0.95f);
  EXPECT_FLOAT_EQ(heatmap_max_opacity(0.05f), 0.1f);
  EXPECT_FLOAT_EQ(heatmap_min_opacity(NAN), 0.15f);
}

TEST(HeatmapRaster, HeldLevels) {
  const UiMetrics theme = factory_theme();
  settings::HeatmapSettings s;
  HeatmapRenderCache cache;
  // Full intensity held 5 columns: plain; 30 columns: a quarter closer to opaque, 60 % whiter
  // at a block's upper edge, 35 % inside it.
  s.min_opacity = 0.15f;
  s.max_opacity = 0.5f;
  const HeatmapModel m = model_of({{{100, 100, 0, 0, 5}, {104, 100, 0, 0, 30}, {105, 100, 0, 0, 30}}}, 100);
  const HeatmapRaster* r = heatmap_raster(cache, 1, m, s, theme, 16);
  auto texel = [&](uint64_t key) { return &r->pixels[(115 - key) * 4]; };
  const uint8_t base = 128;  // round(0.5 x 255)
  EXPECT_EQ(texel(100)[3], base);
  EXPECT_EQ(texel(100)[0], render::rgba_red(theme.trade_buy));
  EXPECT_EQ(texel(104)[3], 160);  // round(127 x 0.25 + 128)
  const uint8_t g = render::rgba_green(theme.trade_buy);
  EXPECT_EQ(texel(104)[1], static_cast<uint8_t>(std::lround((255 - g) * 0.35 + g)));
  EXPECT_EQ(texel(105)[1], static_cast<uint8_t>(std::lround((255 - g) * 0.6 + g)));
}

// A live window of `columns` seconds over 16 rows about 100.00.
HeatmapRebuild live_rebuild(uint32_t columns) {
  HeatmapRebuild in;
  in.columns = columns;
  in.rows = 16;
  in.reference = core::price_key(100.0);
  return in;
}

TEST(HeatmapRaster, NewestColumnRebakeEqualsAFullBake) {
  const UiMetrics theme = factory_theme();
  settings::HeatmapSettings s;
  core::LevelHistory h;
  for (int i = 0; i < 8; ++i)
    h.records.push_back(core::BookRecord{100.0, {{core::price_key(99.99), 10u + i, 0}, {core::price_key(100.01), 0, 20}}, 1000u + i, 0});
  HeatmapRebuild in = live_rebuild(8);
  HeatmapModel m;
  HeatmapRenderCache kept;
  heatmap_rebuild(m, h, {}, in);
  heatmap_raster(kept, 1, m, s, theme, 16);
  for (uint64_t q : {25u, 20u, 3u}) {
    h.records.back().changes[1].ask = q;  // merged into the newest second
    in.history_version += 1;
    heatmap_rebuild(m, h, {}, in);
    ASSERT_GT(m.rebuilt_from, 0u);
    HeatmapRenderCache fresh;
    EXPECT_EQ(heatmap_raster(kept, 1, m, s, theme, 16)->pixels, heatmap_raster(fresh, 1, m, s, theme, 16)->pixels) << q;
  }
}

// The live window moves on a second at a time: the kept columns' texels move with them and only
// the new columns and the first ones (whose held runs the move cut) are baked, however wide the
// window; the image is the one a full bake makes, held-level highlights included.
TEST(HeatmapRaster, MovedWindowBakesOnlyItsNewColumns) {
  const UiMetrics theme = factory_theme();
  settings::HeatmapSettings s;
  HeatmapRebuild in = live_rebuild(200);
  core::LevelHistory h;
  // A big bid held all along (highlighted once held 6 columns), an ask changing each second.
  auto second = [&](uint64_t t) {
    h.records.push_back(core::BookRecord{
        100.0, {{core::price_key(99.99), 500, 0}, {core::price_key(100.01), 0, 10 + t % 7}}, 1000 + t, 0});
    in.history_version += 1;
  };
  for (uint64_t t = 0; t < 300; ++t) second(t);
  HeatmapModel m;
  HeatmapRenderCache kept;
  heatmap_rebuild(m, h, {}, in);
  EXPECT_EQ(heatmap_raster(kept, 1, m, s, theme, 16)->baked_columns, 200u);
  uint64_t t = 300;
  for (int step = 0; step < 30; ++step) {
    for (int n = 1 + step % 2; n > 0; --n) second(t++);  // one or two columns on
    heatmap_rebuild(m, h, {}, in);
    ASSERT_GT(m.shifted_by, 0u) << step;
    const HeatmapRaster* r = heatmap_raster(kept, 1, m, s, theme, 16);
    EXPECT_LE(r->baked_columns, 29u + 3u) << step;
    HeatmapRenderCache fresh;
    ASSERT_EQ(r->pixels, heatmap_raster(fresh, 1, m, s, theme, 16)->pixels) << step;
  }
}

TEST(HeatmapShade, EasesAfterAScaleJump) {
  HeatmapRenderCache cache;
  HeatmapModel m = model_of({{{100, 1, 0, 0, 1}}}, 100);
  EXPECT_FLOAT_EQ(heatmap_map_shade(cache, 1, m, 0.15f, 0.5f, 1000).ratio, 1);
  m.scale_max = 200;
  const MapShade first = heatmap_map_shade(cache, 1, m, 0.15f, 0.5f, 1016);
  EXPECT_FLOAT_EQ(first.ratio, 2);
  EXPECT_FLOAT_EQ(first.columns, 1);
  EXPECT_FLOAT_EQ(first.fade_min, 0.25f);
  float last = first.ratio;
  unsigned __int128 t = 1016;
  for (int i = 0; i < 8; ++i) {
    t += 16;
    const float r = heatmap_map_shade(cache, 1, m, 0.15f, 0.5f, t).ratio;
    EXPECT_LT(r, last);
    last = r;
  }
  for (int i = 0; i < 4; ++i) heatmap_map_shade(cache, 1, m, 0.15f, 0.5f, t += 250);
  EXPECT_FLOAT_EQ(heatmap_map_shade(cache, 1, m, 0.15f, 2.0f, t + 16).ratio, 1);
  EXPECT_FLOAT_EQ(heatmap_map_shade(cache, 1, m, 0.15f, 2.0f, t + 32).scroll, 1);
  m.cells.clear();
  m.scale_max = 0;
  heatmap_map_shade(cache, 1, m, 0.15f, 0, t + 100);
  EXPECT_LT(cache.shades[1].shown, 200);  // easing towards 0
  heatmap_cache_retain(cache, {});
  EXPECT_TRUE(cache.shades.empty());
}

TEST(HeatmapImage, QuadOfTheRasterOverThePlot) {
  // Rows 100 .. 115 of 0.01 over a 160-px plot from 1.00 to 1.16, sixteen texel rows.
  const HeatmapModel m = model_of({{}, {}}, 0);
  HeatmapRaster r;
  r.top_row_key = 115;
  r.width = 2;
  r.height = 16;
  struct Case {
    uint32_t rows_per_texel;
    float filled, u_right, v_bottom;
  } cases[] = {{1, 1, 1, 1},
               {2, 0.5f, 0.75f, 0.5f}};  // half the newest column; the lower half below the plot
  for (const Case& c : cases) {
    r.rows_per_texel = c.rows_per_texel;
    const auto q = heatmap_image_quad(heatmap_plot({0, 0, 100, 160}, m, c.filled), r, m);
    ASSERT_TRUE(q) << c.rows_per_texel;
    EXPECT_EQ(q->rect, (Rect{0, 0, 100, 160}));
    EXPECT_FLOAT_EQ(q->uv0[1], 0);
    EXPECT_FLOAT_EQ(q->uv1[0], c.u_right);
    EXPECT_FLOAT_EQ(q->uv1[1], c.v_bottom);
  }
  r.width = 0;
  EXPECT_FALSE(heatmap_image_quad(heatmap_plot({0, 0, 100, 160}, m, 1), r, m));
}

TEST(HeatmapGrid, StepsAndFraction) {
  EXPECT_EQ(heatmap_grid_lines(330), 6u);
  EXPECT_EQ(heatmap_grid_lines(100), 4u);
  EXPECT_EQ(heatmap_grid_lines(900), 14u);
  EXPECT_EQ(heatmap_grid_lines(INFINITY), 4u);
  EXPECT_NEAR(heatmap_grid_step(100.00, 100.37, 6), 0.1, 1e-12);
  EXPECT_NEAR(heatmap_grid_step(100.00, 100.37, 14), 0.05, 1e-12);
  EXPECT_EQ(heatmap_column_step(2, 300), 60u);
  EXPECT_EQ(heatmap_column_step(20, 10), 3u);
  HeatmapModel m = model_of({{}, {}}, 0);
  m.live_edge = true;
  m.window_end = 1000;
  EXPECT_FLOAT_EQ(heatmap_scroll_fraction(m, 1000250), 0.25f);
  EXPECT_FLOAT_EQ(heatmap_scroll_fraction(m, 1009000), 1);
  m.live_edge = false;
  EXPECT_FLOAT_EQ(heatmap_scroll_fraction(m, 1000250), 1);
}

// The drawn fraction moves in steps of about a pixel of the plot, and names the instant of the
// next step; a full column (or a heatmap off the live edge) has no next step of its own.
TEST(HeatmapScroll, StepsOfAPixelAndTheNextOnesInstant) {
  HeatmapModel m = model_of({{}, {}, {}, {}, {}}, 0);  // 5 columns: 4 widths over the plot
  m.live_edge = true;
  m.window_end = 1000;
  m.resolution = 1;
  // 40 px: at most 10 px per column, 10 steps of 100 ms.
  auto s = heatmap_scroll_step(m, 40, 1000250);
  EXPECT_FLOAT_EQ(s.fraction, 0.2f);
  ASSERT_TRUE(s.next_ms);
  EXPECT_EQ(*s.next_ms, 1000300u);
  EXPECT_FLOAT_EQ(heatmap_scroll_step(m, 40, 1000299).fraction, 0.2f);  // the same picture
  EXPECT_FLOAT_EQ(heatmap_scroll_step(m, 40, 1000300).fraction, 0.3f);
  // Each step moves the newest column's start by at most a pixel.
  for (uint64_t t = 1000001; t + 7 < 1001000; t += 7) {  // inside one bucket
    const float a = heatmap_plot({0, 0, 40, 100}, m, heatmap_scroll_step(m, 40, t).fraction).cw * 4;
    const float b = heatmap_plot({0, 0, 40, 100}, m, heatmap_scroll_step(m, 40, t + 7).fraction).cw * 4;
    EXPECT_LE(std::fabs(a - b), 1.0f) << t;
  }
  // 5-s columns over 400 px: 100 steps of 50 ms.
  m.resolution = 5;
  s = heatmap_scroll_step(m, 400, 1000020);
  EXPECT_FLOAT_EQ(s.fraction, 0);
  ASSERT_TRUE(s.next_ms);
  EXPECT_EQ(*s.next_ms, 1000050u);
  // Full, or not following the live edge: drawn whole, nothing due.
  s = heatmap_scroll_step(m, 400, 1009000);
  EXPECT_FLOAT_EQ(s.fraction, 1);
  EXPECT_FALSE(s.next_ms);
  m.live_edge = false;
  EXPECT_FALSE(heatmap_scroll_step(m, 400, 1000020).next_ms);
}

TEST(HeatmapReadout, LinesAtTheCursor) {
  const date::time_zone* utc = date::locate_zone("UTC");
  // Two 5-s columns; plot 0..100 x 0..160 over rows 100 .. 115 (10 px each).
  HeatmapModel m = model_of({{{105, 12, 3, 0, 1}}, {{105, 1500, 0, 0, 12}}}, 1000);
  m.resolution = 5;
  const HeatmapPlot narrow = heatmap_plot({0, 0, 40, 160}, m, 1);  // cw 40 / (2 - 1 + 1)
  ASSERT_FLOAT_EQ(narrow.cw, 20);
  EXPECT_TRUE(heatmap_readout_lines(m, narrow, 41, 105, utc).empty());  // past the newest column
  bool hot = false;
  const auto l = heatmap_readout_lines(m, narrow, 25, 105, utc, &hot);
  const std::vector<std::string> want = {"P 1.05", "B 1.5k  A 0", "V 1.5k", "держ. 60 с", "00:16  колонка 2",
                                         "x1.5 к масштабу"};
  EXPECT_EQ(l, want);
  EXPECT_TRUE(hot);
  const auto empty = heatmap_readout_lines(m, narrow, 5, 25, utc, &hot);
  const std::vector<std::string> none = {"P 1.14", "B 0  A 0", "V 0", "00:16  колонка 1", "x0.0 к масштабу"};
  EXPECT_EQ(empty, none);
  EXPECT_FALSE(hot);
  // Hot from six samples at the scale up: five are not enough, whatever the quantity.
  for (auto [run, want] : {std::pair<uint16_t, bool>{5, false}, {6, true}}) {
    HeatmapModel held = model_of({{{105, 12, 3, 0, 1}}, {{105, 1000, 0, 0, run}}}, 1000);
    held.resolution = 5;
    (void)heatmap_readout_lines(held, narrow, 25, 105, utc, &hot);
    EXPECT_EQ(hot, want) << run;
  }
}

// A market with one book record of two levels and a last trade in its column.
core::MarketState one_record_market() {
  core::MarketState m = book_market();
  m.level_history.mid_price = 100.005;
  m.level_history.records.push_back(core::BookRecord{100.005, {{core::price_key(100.0), 5, 0}, {core::price_key(100.01), 0, 7}}, 1000, 0});
  m.level_history.last_price_points.push_back({1000, 100.01});
  m.level_history.history_revision = 1;
  return m;
}

TEST(HeatmapPanel, DrawsTheImageChipAndReadoutEdges) {
  const UiMetrics theme = factory_theme();
  settings::HeatmapPanelSettings s;
  core::MarketState m = one_record_market();
  HeatmapView view;
  HeatmapRenderCache cache;
  DrawList list;
  list.reset(800, 600);
  render::TextContext& text = fresh_text();
  TextQueues& q = text.queues;
  TextMeasure measure;
  const date::time_zone* utc = date::locate_zone("UTC");
  const HeatmapPanelFrame f{3, "BTCUSDT", {0, 0, 476, 326}, s, &m, theme, 1000500, utc};
  const HeatmapLayout lay = heatmap_layout(f.content);
  EXPECT_EQ(lay.plot, (Rect{6, 4, 400, 300}));
  EXPECT_EQ(lay.chip, (Rect{10, 8, 76, 18}));  // over the plot's top-left corner
  EXPECT_EQ(lay.price_axis, (Rect{406, 4, 64, 300}));
  EXPECT_EQ(lay.time_axis, (Rect{6, 304, 400, 18}));
  heatmap_dispatch(f, view, cache, list, PanelText{text, measure});
  ASSERT_EQ(list.images.size(), 1u);
  EXPECT_EQ(list.images[0].image_key, 3u);
  EXPECT_EQ(list.images[0].width, 300u);
  EXPECT_NE(run_with(q, "Пауза"), nullptr);
  const render::TextRun* tag = run_with(q, "100.01");  // the current-price label
  ASSERT_NE(tag, nullptr);
  // No grid label of the axis lies under it.
  for (const auto& r : q.main)
    if (&r != tag && r.x == tag->x) {
      EXPECT_GE(std::fabs(r.y - tag->y), r.size) << r.text << " under the tag";
    }
  EXPECT_FALSE(list.clip);

  auto crosshair_lines = [&](float x, float y) {
    view.crosshair = std::pair{x, y};
    list.reset(800, 600);
    q = {};
    heatmap_dispatch(f, view, cache, list, PanelText{text, measure});
    return rects_of(list, theme.text_muted).size();
  };
  EXPECT_EQ(crosshair_lines(6 + 400, 100), 0u);  // the right edge is outside
  EXPECT_EQ(crosshair_lines(100, 4 + 300), 0u);  // so is the bottom edge
  EXPECT_EQ(crosshair_lines(6, 4), 2u);          // the left and top edges are inside
  // The read-out box's outline: its side edges stop short of the top and bottom rows, so no
  // pixel of the border is covered twice.
  (void)crosshair_lines(100, 100);
  const auto edges = rects_of(list, theme.border);
  bool framed = false;
  for (const auto& top : edges)
    for (const auto& left : edges)
      framed = framed || (top.size[1] == 1 && top.size[0] > 8 && left.size[0] == 1 && left.pos[0] == top.pos[0] &&
                          left.pos[1] == top.pos[1] + 1 && left.size[1] > 0);
  EXPECT_TRUE(framed);

  core::MarketState empty = book_market("ETHUSDT");
  const HeatmapPanelFrame g{4, "ETHUSDT", {0, 0, 476, 326}, s, &empty, theme, 1000500, utc};
  HeatmapView v2;
  q = {};
  heatmap_dispatch(g, v2, cache, list, PanelText{text, measure});
  EXPECT_NE(run_with(q, std::string(kLoadingText)), nullptr);
}

// The live dot's pulse moves in steps: two frames within one step draw the same rects, so the
// second is not presented; the next step changes the dot.
TEST(HeatmapPanel, LiveDotPulsesInSteps) {
  const UiMetrics theme = factory_theme();
  settings::HeatmapPanelSettings s;
  core::MarketState m = one_record_market();
  render::TextContext& text = fresh_text();
  TextMeasure measure;
  const date::time_zone* utc = date::locate_zone("UTC");
  auto rects_at = [&](unsigned __int128 now_ms) {
    HeatmapView view;
    HeatmapRenderCache cache;
    DrawList list;
    list.reset(800, 600);
    text.queues = {};
    const HeatmapPanelFrame f{3, "BTCUSDT", {0, 0, 476, 326}, s, &m, theme, now_ms, utc};
    heatmap_dispatch(f, view, cache, list, PanelText{text, measure});
    std::vector<std::array<float, 8>> out;
    for (const auto& r : list.rects)
      out.push_back({r.pos[0], r.pos[1], r.size[0], r.size[1], r.color[0], r.color[1], r.color[2], r.color[3]});
    return out;
  };
  const uint64_t step = kLiveDotStepMs;
  const unsigned __int128 t0 = 1000400;  // a step's start: the pulse is rising there
  EXPECT_EQ(rects_at(t0), rects_at(t0 + step - 1));
  EXPECT_NE(rects_at(t0), rects_at(t0 + step));
}

}  // namespace
}  // namespace korvid::ui::panels::heatmap
