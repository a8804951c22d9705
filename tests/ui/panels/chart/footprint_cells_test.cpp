// The footprint's cells layer through the chart's frame: a two-column fixture (a muted bar
// before the footprint data, two columns, a later bar without cells) under a table of schemes,
// modes and thresholds; the layer's rectangles are told apart by their colours.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/ui/panels/chart/footprint_cells.h"
#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/frame.h"
#include "korvid/ui/panels/chart/legend.h"
#include "korvid/ui/panels/text_measure.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"

namespace korvid::ui::panels::chart {
namespace {

using settings::FootprintColorScheme;
using settings::FootprintMode;

// Integer division drops the odd seconds, so 1'700'000'000 becomes 1'699'999'980, a whole minute,
// and the bars at kT + i * 60 open on minute boundaries.
constexpr uint64_t kT = 1'700'000'000 / 60 * 60;
constexpr uint64_t kUnit = 100000;  // one price in the cells' units (tick 1, one tick a row)

// Frame::of compares red, green and blue and ignores alpha, so these must differ from one another
// in those three; a repeated colour would mix two kinds of rectangle in one count.
const settings::Rgba kBuy{255, 0, 0}, kSell{0, 255, 0}, kHeat{0, 0, 255}, kPoc{255, 255, 0}, kVa{255, 0, 255},
    kImb{0, 255, 255}, kMuted{128, 0, 128};

// Gives each side a tenth of its volume as trades, truncated: cell(101, 80, 20) has 8 and 2
// trades, cell(102, 5, 5) has none.
core::FootprintCell cell(uint64_t price, uint64_t buy, uint64_t sell) {
  return {price * kUnit, buy, sell, static_cast<uint32_t>(buy / 10), static_cast<uint32_t>(sell / 10)};
}

// Bar 0 lies before the footprint data (10:00 is bar 1's open); bars 1 and 2 have cells; bar 3
// has none.
ChartViewState fixture() {
  ChartViewState v;
  ChartModel& m = v.model;
  for (uint64_t i = 0; i < 4; ++i) m.bars.push_back({kT + i * 60, 101, 102.5, 99.5, 101.5, 50, 5});
  m.all_bars = m.bars;
  m.total = 4;
  m.visible_slots = 4;
  m.interval = 60;
  m.tick = 1;
  m.footprint_scale = 1;
  m.price_lo = 98;
  m.price_hi = 104;
  m.footprint_start = kT + 60;
  m.footprint_source = 0;
  m.footprint_columns.resize(4);
  for (uint64_t i = 0; i < 4; ++i) m.footprint_columns[i].time = kT + i * 60;
  // Going up from price 100, bar 1's rows have volumes 50, 100 and 10 and deltas -30, +60 and 0;
  // the expected shades and widths below are worked out from these. The cells' order is also the
  // order in which the checks index the rectangles.
  FootprintColumn& a = m.footprint_columns[1];
  a.cells = {cell(100, 10, 40), cell(101, 80, 20), cell(102, 5, 5)};
  a.poc = 101 * kUnit;
  a.vah = 102 * kUnit;
  a.val = 100 * kUnit;
  m.footprint_columns[2].cells = {cell(101, 30, 0)};
  // The maxima are set by hand and must agree with the cells. Row 101 of bar 1 holds all three: 80
  // + 20 volume, 80 - 20 delta and 8 + 2 trades.
  m.max_cell_volume = 100;
  m.max_cell_delta = 60;
  m.max_cell_trades = 10;
  return v;
}

// x is measured from the column's left edge, y is the list's own coordinate, and alpha is scaled
// to 0..255.
struct Drawn {
  float x, y, w, h;
  int alpha;
};

// Holds what a draw reads, so a test can change s or v after construction, and again between
// draws. The order of members matters: measure is initialised from *text, so text has to be
// declared before it.
struct Frame {
  settings::ChartPanelSettings s;
  UiMetrics theme = render::derive_header_style(ui::theme_values(settings::ThemeSettings{}));
  ChartViewState v = fixture();
  DrawList list;
  std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  TextMeasure measure = text_measure_of(*text);
  ChartFrameStatus status;
  std::string symbol = "BTCUSDT";
  const Rect content{0, 0, 900, 500};
  Frame() {
    s.chart.chart_type = settings::ChartType::Footprint;
    s.chart.footprint.scale = 1;
    settings::ChartColors& c = s.chart.colors;
    c.footprint_buy = kBuy;
    c.footprint_sell = kSell;
    c.footprint_heat = kHeat;
    c.footprint_poc = kPoc;
    c.footprint_va = kVa;
    c.imbalance = kImb;
    c.muted = kMuted;
  }
  void draw() {
    // Both outputs are emptied first, so that a second draw() on the same frame is counted alone.
    list.reset(1200, 800);
    text->queues.main.clear();
    draw_chart_frame({v, symbol, s, theme, content, kT, {-1, -1}, status}, list, PanelText{*text, measure});
  }
  // Computed afresh from the current model and settings, so it follows a changed visible_slots
  // without a draw.
  ChartLayout layout() const { return chart_layout_from_settings(v.model, s.chart, content); }
  // The rectangles of one colour that start in bar i's column, x from its left edge.
  std::vector<Drawn> of(const settings::Rgba& c, size_t bar) const {
    const ChartLayout l = layout();
    const float x0 = footprint_column_x(l, bar), s = footprint_column_width(l);
    const render::LinearColor want = render::rgba_to_linear(c.packed());
    std::vector<Drawn> out;
    // A rectangle belongs to the column it starts in, wherever it ends: the delta profile's
    // longest bar starts at the centre and runs half a column into the next one. Half a pixel is
    // allowed on the left for rounding, and the right edge is exclusive.
    for (const render::RectInstance& r : list.rects)
      if (r.color[0] == want.r && r.color[1] == want.g && r.color[2] == want.b && r.pos[0] >= x0 - 0.5f &&
          r.pos[0] < x0 + s)
        out.push_back({r.pos[0] - x0, r.pos[1], r.size[0], r.size[1], static_cast<int>(std::lround(r.color[3] * 255))});
    return out;
  }
  // The row spans price to price + 1; the smaller y of its two edges is the top, whichever way the
  // price axis runs.
  float row_top(uint64_t price) const {
    const ChartLayout l = layout();
    return std::min(chart_price_to_y(l, static_cast<double>(price)), chart_price_to_y(l, static_cast<double>(price + 1)));
  }
};

std::vector<int> alphas(const std::vector<Drawn>& d) {
  std::vector<int> a;
  for (const Drawn& x : d) a.push_back(x.alpha);
  return a;
}

TEST(FootprintCells, SchemesModesAndThresholdsThroughTheFrame) {
  struct Case {
    const char* what;
    std::function<void(settings::FootprintSettings&)> set;
    std::function<void(const Frame&, float s)> check;
  } cases[] = {
      {"solid: 70 in the colour of the delta's sign, a zero delta buying",
       [](settings::FootprintSettings&) {},
       [](const Frame& f, float s) {
         // The deltas are -30, +60 and 0, so row 100 alone is selling and the zero delta of row
         // 102 joins the buying ones.
         const auto buy = f.of(kBuy, 1), sell = f.of(kSell, 1);
         ASSERT_EQ(buy.size(), 2u);
         ASSERT_EQ(sell.size(), 1u);
         EXPECT_EQ(alphas(buy), (std::vector<int>{70, 70}));
         EXPECT_EQ(sell[0].alpha, 70);
         EXPECT_FLOAT_EQ(sell[0].w, s);
         EXPECT_FLOAT_EQ(sell[0].y, f.row_top(100));
       }},
      {"heatmap of volume: the largest cell 255, one tenth 35, half 133",
       [](settings::FootprintSettings& x) { x.color_scheme = FootprintColorScheme::HeatmapVolume; },
       [](const Frame& f, float) {
         // In cell order the volumes are 50, 100 and 10 of 100. The values fit 10 + 245 * share,
         // rounded: 132.5 gives 133 and 34.5 gives 35.
         EXPECT_EQ(alphas(f.of(kHeat, 1)), (std::vector<int>{133, 255, 35}));
         EXPECT_TRUE(f.of(kBuy, 1).empty());
       }},
      {"bid/ask volume: the bid half selling on the left, the ask half buying on the right",
       [](settings::FootprintSettings& x) { x.color_scheme = FootprintColorScheme::BidAskVolumeProportion; },
       [](const Frame& f, float s) {
         // The two halves leave a one-pixel gap between them, so the ask half starts at half + 1.
         const float half = (s - 1) / 2;
         const auto sell = f.of(kSell, 1), buy = f.of(kBuy, 1);
         ASSERT_EQ(sell.size(), 3u);
         EXPECT_EQ(alphas(sell), (std::vector<int>{108, 59, 22}));  // 40, 20 and 5 of 100
         EXPECT_FLOAT_EQ(sell[0].x, 0);
         EXPECT_FLOAT_EQ(sell[0].w, half);
         ASSERT_EQ(buy.size(), 3u);
         EXPECT_FLOAT_EQ(buy[1].x, half + 1);
         // The 80 bought of the maximum 100: 10 + 245 * 0.8 = 206. The scale is the largest cell's
         // whole volume, not the largest single side.
         EXPECT_EQ(buy[1].alpha, 206);
         EXPECT_TRUE(f.of(kBuy, 2).empty() && f.of(kSell, 2).empty());  // one side empty: unshaded
       }},
      {"a volume filter of 51 leaves the smaller cells unshaded",
       [](settings::FootprintSettings& x) { x.volume_filter = 51; },
       [](const Frame& f, float) {
         // Row 101 with 100 passes; row 100 with 50 falls one short, and it was the only selling
         // cell.
         EXPECT_EQ(f.of(kBuy, 1).size(), 1u);
         EXPECT_TRUE(f.of(kSell, 1).empty());
         EXPECT_EQ(f.of(kImb, 1).size(), 1u);  // stripes still drawn
       }},
      {"ask imbalance at 150 %: a stripe on the column's right",
       [](settings::FootprintSettings&) {},
       [](const Frame& f, float s) {
         // Imbalance is compared diagonally. The 80 bought at 101 against the 40 sold at 100 is
         // 200 %, and the 20 sold at 101 against the 5 bought at 102 is 400 %. Both hold in row
         // 101, yet there is one stripe, on the ask side.
         const auto st = f.of(kImb, 1);
         ASSERT_EQ(st.size(), 1u);
         EXPECT_FLOAT_EQ(st[0].x, s - 2);
         EXPECT_FLOAT_EQ(st[0].w, 2);
         EXPECT_EQ(st[0].alpha, 210);
         EXPECT_FLOAT_EQ(st[0].y, f.row_top(101));
       }},
      {"at 300 % only the bid imbalance holds: the stripe on the left",
       [](settings::FootprintSettings& x) { x.imbalance_percent = 300; },
       [](const Frame& f, float) {
         // The ask's 200 % now fails and the bid's 400 % still holds, so the same row's stripe
         // moves to the left.
         const auto st = f.of(kImb, 1);
         ASSERT_EQ(st.size(), 1u);
         EXPECT_FLOAT_EQ(st[0].x, 0);
       }},
      {"a minimum difference of 50 leaves no imbalance",
       [](settings::FootprintSettings& x) { x.min_difference = 50; },
       [](const Frame& f, float) { EXPECT_TRUE(f.of(kImb, 1).empty()); }},
      {"a percent below 100 counts as 100",
       [](settings::FootprintSettings& x) {
         x.imbalance_percent = 10;
         x.color_scheme = FootprintColorScheme::None;
       },
       [](const Frame& f, float) {
         EXPECT_EQ(f.of(kImb, 1).size(), 1u);  // at 10 % the rows above and below would hold too
         EXPECT_TRUE(f.of(kBuy, 1).empty() && f.of(kSell, 1).empty());
       }},
      {"delta profile: a negative delta grows left from the centre, the largest S long",
       [](settings::FootprintSettings& x) {
         x.mode = FootprintMode::DeltaProfile;
         x.color_scheme = FootprintColorScheme::None;
       },
       [](const Frame& f, float s) {
         // The width is |delta| / 60 of S, and bars start at the centre, so the +60 of row 101
         // reaches past the column's right edge.
         const auto sell = f.of(kSell, 1), buy = f.of(kBuy, 1);
         ASSERT_EQ(sell.size(), 1u);
         EXPECT_NEAR(sell[0].x + sell[0].w, s / 2, 1e-3);
         EXPECT_NEAR(sell[0].w, s / 2, 1e-3);  // 30 of 60
         ASSERT_EQ(buy.size(), 2u);
         EXPECT_FLOAT_EQ(buy[0].x, s / 2);
         EXPECT_NEAR(buy[0].w, s, 1e-3);
         EXPECT_FLOAT_EQ(buy[1].w, 1);  // a zero delta: 1 px, buying
       }},
      {"volume profile: from the left edge at 120",
       [](settings::FootprintSettings& x) {
         x.mode = FootprintMode::VolumeProfile;
         x.color_scheme = FootprintColorScheme::None;
       },
       [](const Frame& f, float s) {
         // All three rows take the buying colour here, including row 100 with its negative delta;
         // the widths are volume / 100 of S.
         const auto buy = f.of(kBuy, 1);
         ASSERT_EQ(buy.size(), 3u);
         EXPECT_EQ(alphas(buy), (std::vector<int>{120, 120, 120}));
         EXPECT_NEAR(buy[1].w, s, 1e-3);
         EXPECT_NEAR(buy[0].w, s / 2, 1e-3);
       }},
      {"bid/ask ladder: the bars meet at the column's middle",
       [](settings::FootprintSettings& x) {
         x.mode = FootprintMode::BidAskLadder;
         x.color_scheme = FootprintColorScheme::None;
       },
       [](const Frame& f, float s) {
         // Each side is scaled by the largest cell volume of 100 over its own half: 40 sold gives
         // 0.4 of a half, 80 bought gives 0.8.
         const float half = (s - 1) / 2;
         const auto sell = f.of(kSell, 1), buy = f.of(kBuy, 1);
         ASSERT_EQ(sell.size(), 3u);
         EXPECT_NEAR(sell[0].x + sell[0].w, half, 1e-3);
         EXPECT_NEAR(sell[0].w, 0.4f * half, 1e-3);
         EXPECT_EQ(sell[0].alpha, 130);
         ASSERT_EQ(buy.size(), 3u);
         EXPECT_FLOAT_EQ(buy[1].x, half + 1);
         EXPECT_NEAR(buy[1].w, 0.8f * half, 1e-3);
       }},
  };
  // A new Frame for each case keeps one case's settings out of the next, and set has to run before
  // draw() to have an effect.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame f;
    c.set(f.s.chart.footprint);
    f.draw();
    const float s = footprint_column_width(f.layout());
    // Columns under 6 px get no stripes, outline or value area, so the checks below would fail for
    // the wrong reason.
    ASSERT_GE(s, 6);
    c.check(f, s);
    // The point of control outlined and the value area's two lines, whatever the scheme.
    const auto poc = f.of(kPoc, 1);
    // Four rectangles are the outline's edges, the first of them the top one at the row of a.poc.
    ASSERT_EQ(poc.size(), 4u);
    EXPECT_FLOAT_EQ(poc[0].y, f.row_top(101));
    EXPECT_EQ(poc[0].alpha, 210);
    const auto va = f.of(kVa, 1);
    ASSERT_EQ(va.size(), 2u);
    // The first line lies on the top edge of the row holding a.vah, so that the row itself is
    // inside the area.
    EXPECT_FLOAT_EQ(va[0].y, f.row_top(102));
    EXPECT_EQ(va[0].alpha, 140);
  }
}

TEST(FootprintCells, BarsBeforeTheDataAreMutedCandlesAndLaterEmptyBarsStayEmpty) {
  Frame f;
  f.draw();
  const auto muted = f.of(kMuted, 0);
  ASSERT_EQ(muted.size(), 2u);  // wick and body
  EXPECT_EQ(muted[0].alpha, 70);
  EXPECT_FLOAT_EQ(muted[0].w, 1);
  const float s = footprint_column_width(f.layout());
  EXPECT_FLOAT_EQ(muted[0].x, s / 2);
  // Bar 3 comes after the footprint's start, so its lack of cells is shown as an empty column and
  // not as a muted candle.
  EXPECT_TRUE(f.of(kMuted, 3).empty());
  // Without a known start the leading empty columns are muted; with no cells at all, every bar.
  f.v.model.footprint_source = 255;
  f.draw();
  EXPECT_EQ(f.of(kMuted, 0).size(), 2u);
  // Bar 3 has columns with cells before it, so it does not count as leading.
  EXPECT_TRUE(f.of(kMuted, 3).empty());
  for (FootprintColumn& c : f.v.model.footprint_columns) c.cells.clear();
  f.draw();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f.of(kMuted, i).size(), 2u) << i;
}

TEST(FootprintCells, NarrowColumnsHaveNoStripesOutlineOrValueArea) {
  // The two widths lie on either side of the 6 px limit: nothing extra is drawn from 5 up to 6,
  // everything from 6 on.
  for (const auto& [least, drawn] : {std::pair{5.0f, false}, std::pair{6.0f, true}}) {
    Frame f;
    // A visible count whose column width lies in [least, least + 1).
    bool found = false;
    // More visible slots make narrower columns, so the search goes up from 20 and stops at the
    // first count whose width falls in the wanted pixel.
    for (uint32_t n = 20; n < 400 && !found; ++n) {
      f.v.model.visible_slots = n;
      const float s = footprint_column_width(f.layout());
      found = s >= least && s < least + 1;
    }
    ASSERT_TRUE(found) << least;
    f.draw();
    EXPECT_EQ(!f.of(kImb, 1).empty(), drawn) << least;
    EXPECT_EQ(f.of(kPoc, 1).size(), drawn ? 4u : 0u) << least;
    EXPECT_EQ(f.of(kVa, 1).size(), drawn ? 2u : 0u) << least;
  }
}

// The column's POC/VA row sits under every legend row, a hidden indicator's too.
TEST(FootprintCells, PocRowClearsTheLegendsHiddenRows) {
  Frame f;
  // Three indicators with two hidden: a legend height counted from the visible ones alone would be
  // two rows short.
  f.s.chart.indicators.assign(3, settings::IndicatorConfig{});
  f.s.chart.indicators[1].visible = false;
  f.s.chart.indicators[2].visible = false;
  // The pointer over bar 1 (the legend's bar then), low in the plot.
  const ChartLayout l = f.layout();
  f.v.hover = std::pair{footprint_column_x(l, 1) + 3, l.plot.y + l.plot.h - 5};
  f.draw();
  // Asks for the box of all 3 configured rows, which is the height the POC row has to clear.
  const std::optional<Rect> legend = chart_legend_box(f.layout().plot, 3);
  ASSERT_TRUE(legend);
  const auto row = std::find_if(f.text->queues.main.begin(), f.text->queues.main.end(),
                                [](const render::TextRun& r) { return r.text.rfind("Бар POC", 0) == 0; });
  // Has to stop the test here, because the next line dereferences row.
  ASSERT_NE(row, f.text->queues.main.end());
  EXPECT_GE(row->y, legend->y + legend->h);
}

TEST(FootprintCells, ShadeOfOneCell) {
  // The same maxima as in the fixture: volume, delta, trades.
  const CellMaxima max{100, 60, 10};
  // The filter is inclusive: a volume of 99 under a filter of 100 gives the empty shade, while the
  // next line's 100 is shaded.
  EXPECT_EQ(footprint_cell_shade(FootprintColorScheme::Solid, cell(1, 49, 50), max, 100), CellShade{});
  EXPECT_EQ(footprint_cell_shade(FootprintColorScheme::Solid, cell(1, 50, 50), max, 100), (CellShade{false, 70, 70}));
  // A zero delta in the heatmap has alpha 0, not the faint minimum that a small share would get.
  EXPECT_EQ(footprint_cell_shade(FootprintColorScheme::HeatmapDelta, cell(1, 5, 5), max, 0), (CellShade{true, 0, 0}));
  // cell() derives 5 + 5 trades from 50 and 50, which equals the maximum of 10 and so gives the
  // full 255.
  EXPECT_EQ(footprint_cell_shade(FootprintColorScheme::TradesProportion, cell(1, 50, 50), max, 0),
            (CellShade{false, 255, 255}));
  // With default maxima there is no scale for a proportion, and the result is the empty shade.
  EXPECT_EQ(footprint_cell_shade(FootprintColorScheme::VolumeProportion, cell(1, 5, 5), CellMaxima{}, 0), CellShade{});
}

}  // namespace
}  // namespace korvid::ui::panels::chart
