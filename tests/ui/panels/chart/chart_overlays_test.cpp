// The chart's read-outs over the plot: legend, last price, crosshair, price marker, the
// footprint's texts, footer, hover and stacked boxes, and the history overlays.
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "korvid/ui/panels/chart/footprint_extras.h"
#include "korvid/ui/panels/chart/frame.h"
#include "korvid/ui/panels/chart/history_overlays.h"
#include "korvid/ui/panels/chart/input.h"
#include "korvid/ui/panels/chart/legend.h"

namespace korvid::ui::panels::chart {
namespace {

// Collects what a draw call emits: rectangles land in `list`, text runs in `text.queues.main`, and
// the tests read both back as plain data. Each drawing gets its own Canvas, because many checks
// count runs or rectangles exactly and leftovers of an earlier call would spoil the count.
struct Canvas {
  DrawList list;
  render::TextContext text;
  TextMeasure measure;
  PanelText panel() { return PanelText{text, measure}; }
  // The 2000 x 2000 surface is larger than every layout in these tests, so no expected rectangle
  // lies near its edge.
  Canvas() { list.reset(2000, 2000); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& r : text.queues.main) out.push_back(r.text);
    return out;
  }
  // Compares the whole run, so a text drawn in two pieces has to be looked up piece by piece.
  bool has(std::string_view s) const {
    for (const auto& r : text.queues.main)
      if (r.text == s) return true;
    return false;
  }
};

// A plain layout: plot at (x, 0) of w x h, prices lo..hi, `bars` bars in as many slots.
ChartLayout plain_layout(float x, float w, float h, uint64_t bars, double lo = 100, double hi = 200) {
  ChartLayout l;
  l.plot = {x, 0, w, h};
  // The price axis is 64 px wide and the time axis 18 px high. The press and hover tests hard-code
  // coordinates from these sizes, for example the gear at x 600 + 64 - 12.
  l.price_axis = {x + w, 0, 64, h};
  l.time_axis = {x, h, w, 18};
  l.lo = lo;
  l.hi = hi;
  // As many slots as bars, so bar i sits in slot i with no empty slot before it. A test that needs
  // empty slots must change `slots` and `slot_width` together.
  l.slots = bars;
  l.filled = bars;
  // 20 bars over 400 px give slots of 20 px. `bars` must not be zero.
  l.slot_width = w / static_cast<float>(bars);
  return l;
}

// Builds a live model whose bar i starts at 1'700'000'000 + i * interval and closes at 150 + i.
// The rising close gives every bar after the first a non-zero change from the one before it.
ChartViewState view_with_bars(size_t n, uint64_t interval = 60) {
  ChartViewState v;
  for (size_t i = 0; i < n; ++i)
    v.model.bars.push_back({1'700'000'000 + i * interval, 150, 160, 140, 150.0 + static_cast<double>(i), 1000 + i, 3});
  v.model.interval = interval;
  v.model.live = true;
  return v;
}

// The bar's own volume stays 0, so any volume in the resulting text has to come from `volume`. The
// change is fixed at 1.234 so that rounding to two decimals shows.
LegendData legend_data(uint64_t volume, bool from_footprint, bool change) {
  LegendData d;
  d.values.symbol = "BTCUSDT";
  d.values.interval = "5м";
  d.values.bar = {1'700'000'000, 1, 2, 0.5, 1.5, 0};
  d.values.has_change = change;
  d.values.change_pct = 1.234;
  d.volume = volume;
  d.volume_from_footprint = from_footprint;
  return d;
}

// A change needs both the flag for a previous bar and a previous close above zero, which keeps the
// division defined. From 100 to 110 is (110 - 100) / 100 = 10 percent.
TEST(ChartLegend, ChangeOverAPositivePreviousClose) {
  EXPECT_FALSE(chart_legend_values("BTC", "1м", {0, 1, 2, 0.5, 110, 3}, false, 100).has_change);
  EXPECT_FALSE(chart_legend_values("BTC", "1м", {0, 1, 2, 0.5, 110, 3}, true, 0).has_change);
  auto l = chart_legend_values("BTC", "1м", {0, 1, 2, 0.5, 110, 3}, true, 100);
  EXPECT_TRUE(l.has_change);
  EXPECT_DOUBLE_EQ(l.change_pct, 10);
}

TEST(ChartLegend, ValuesText) {
  // The six flags are set by position and the last one is the time. They are all bools, so
  // reordering the struct's fields would still compile but switch on another part of the legend.
  settings::LegendFields only_time{false, false, false, false, false, true};
  const std::string time_alone = legend_values_text(legend_data(5, false, true), 2, only_time, settings::ChartTimeFormat::Clock, 0);
  EXPECT_EQ(time_alone.find(" · "), std::string::npos);
  EXPECT_EQ(time_alone.size(), 5u);  // "HH:MM"
  settings::LegendFields f;
  // The other fields keep their defaults, which are on, so the expected texts below list every
  // part except the time.
  f.time = false;
  // A volume of zero drops the whole volume part, the candle mark included, instead of writing
  // "Vol 0".
  EXPECT_EQ(legend_values_text(legend_data(0, false, false), 2, f, {}, 0), "O 1.00 H 2.00 L 0.50 C 1.50");
  // The mark "свеча" tells that the volume is the candle's own. It goes away when the volume comes
  // from the footprint, as in the next check, where 900 also stays below the step to "k".
  EXPECT_EQ(legend_values_text(legend_data(1500, false, true), 2, f, {}, 0),
            "O 1.00 H 2.00 L 0.50 C 1.50 · Vol 1.50k · свеча · Δ +1.23%");
  EXPECT_EQ(legend_values_text(legend_data(900, true, false), 2, f, {}, 0), "O 1.00 H 2.00 L 0.50 C 1.50 · Vol 900");
  EXPECT_EQ(legend_title_text(legend_data(0, false, false), f), "BTCUSDT · 5м");
  // Minutes do not roll over into hours: 3725 s is 62 * 60 + 5, written 62:05. Both parts are
  // padded to two digits, so 187 s reads 03:07.
  EXPECT_EQ(legend_countdown_text(3725), "закр. 62:05");
  EXPECT_EQ(legend_countdown_text(187), "закр. 03:07");
}

// In a 40 px strip the title and the live chip stay while the values and the countdown give way,
// even though a countdown of 30 s is set.
TEST(ChartLegend, NarrowStripAndFitting) {
  Canvas c;
  UiMetrics t{};
  LegendInfo info;
  info.countdown = 30;
  draw_chart_legend({0, 0, 40, 18}, legend_data(10, false, false), true, 2, 0, info, {}, 11, t, c.list, c.panel());
  EXPECT_TRUE(c.has("BTCUSDT · 5м"));
  EXPECT_TRUE(c.has("LIVE"));
  EXPECT_EQ(c.texts().size(), 2u);  // no values, no countdown
  // The chip is 34 px wide and ends at the strip's right edge.
  bool chip = false;
  // The left edge follows from the strip: 40 - 34 = 6.
  for (const auto& r : c.list.rects) chip |= std::fabs(r.size[0] - 34) < 0.01f && std::fabs(r.pos[0] - 6) < 0.01f;
  EXPECT_TRUE(chip);
  // A prefix never splits a two-byte letter.
  TextMeasure m;
  struct Case {
    const char* text;
    float letters;  // the width, in letters
    const char* fits;
  };
  // Widths are given in letters, not bytes: "Объём" with room for 2.5 letters keeps two whole
  // letters, which are four bytes in UTF-8. Rooms of exactly 5 and 7 letters must still take the
  // full width, so the comparison has to accept equality.
  for (const Case& k : {Case{"Объём", 2.5f, "Об"}, Case{"Объём", 5, "Объём"}, Case{"Объём", 0.5f, ""},
                        Case{"O 101.5 H 102", 7, "O 101.5"}, Case{"", 3, ""}}) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(fit_prefix(m, k.text, 10, k.letters * kAdvance * 10), k.fits);
  }
}

TEST(ChartLegend, BarShownAndCountdown) {
  ChartViewState v = view_with_bars(20);
  const ChartLayout l = plain_layout(0, 400, 300, 20);
  settings::ChartSettings s;
  s.show_countdown = true;
  // The price marker's bar wins over the hovered one.
  v.price_marker = {true, 3, 150};
  v.hover = std::pair{chart_slot_centre(l, 10), 100.0f};
  EXPECT_EQ(chart_legend_inputs(v, "X", l, s, 0).bar, 3u);
  // With the marker cleared the hover decides again. As long as it is set, the hover has no effect
  // on the bar shown.
  v.price_marker = {};
  // Over the time axis under bar 10: the legend shows bar 10.
  v.hover = std::pair{chart_slot_centre(l, 10), 310.0f};
  // The last bar began 100 s before this "now" and lasts 60 s, so it ended 40 s ago. The countdown
  // has to stop at 0, since an unsigned subtraction would wrap to a huge number.
  const LegendInputs in = chart_legend_inputs(v, "X", l, s, v.model.bars.back().time + 100);
  EXPECT_EQ(in.bar, 10u);
  ASSERT_TRUE(in.rect);
  // The strip is 8 px narrower than the 400 px plot.
  EXPECT_FLOAT_EQ(in.rect->w, 392);
  ASSERT_TRUE(in.data && in.data->values.has_change);
  EXPECT_EQ(in.info.countdown, std::optional<uint64_t>(0));  // the period is over
  v.model.live = false;
  // Outside live mode the countdown is absent, which differs from a countdown of 0.
  EXPECT_FALSE(chart_legend_inputs(v, "X", l, s, 0).info.countdown);  // browsing
  // At a plot width of 219 px there is no strip at all. The footprint's stack relies on the same
  // limit and moves up to the plot's top.
  EXPECT_FALSE(chart_legend_inputs(v, "X", plain_layout(0, 219, 300, 20), s, 0).rect);
  // Indicator rows are hit across the strip's width.
  EXPECT_EQ(legend_indicator_row_hit(Rect{0, 0, 100, 18}, 2, 99, 20 + 15), std::optional<size_t>(1));
  EXPECT_FALSE(legend_indicator_row_hit(Rect{0, 0, 100, 18}, 2, 100, 21));
}

// The text depends on the kind in the number of decimals, in which lines are written and in their
// order. Bollinger puts `first` before `main`, while MACD and the stochastic begin with `main`.
// RSI and the stochastic use one decimal whatever price decimals are passed.
TEST(ChartLegend, IndicatorRowValues) {
  using K = settings::IndicatorKind;
  IndicatorSeries s;
  // The NaN stands for a bar without a value. It gives an empty text, as does an index past the
  // end, here 9.
  s.main = {1.234, 2.5, NAN};
  s.first = {3, 4, 5};
  s.second = {0.5, 0.25, 0};
  struct Case {
    K kind;
    size_t index;
    std::string text;
  } cases[] = {{K::Sma, 0, "1.23"},           {K::Rsi, 1, "2.5"},        {K::Bollinger, 0, "3.00 1.23 0.50"},
               {K::Macd, 1, "2.50 4.00 0.25"}, {K::Stochastic, 0, "1.2 3.0"}, {K::Sma, 2, ""},
               {K::Sma, 9, ""},               {K::Volume, 1, "3"}};
  // The plain volume case reads 2.5 and expects "3", so the half is rounded up and not to the
  // nearest even number.
  for (const Case& c : cases) {
    settings::IndicatorConfig cfg;
    cfg.kind = c.kind;
    EXPECT_EQ(legend_indicator_value_text(cfg, &s, c.index, 2), c.text) << static_cast<int>(c.kind);
  }
  settings::IndicatorConfig hidden;
  hidden.visible = false;
  // A hidden indicator says so even when its series has values, whereas a missing series gives an
  // empty text.
  EXPECT_EQ(legend_indicator_value_text(hidden, &s, 0, 2), "скрыт");
  EXPECT_EQ(legend_indicator_value_text(settings::IndicatorConfig{}, nullptr, 0, 2), "");
  // The volume pane's value is the bars' fixed-point quantity, read in the instrument's units.
  settings::IndicatorConfig volume;
  volume.kind = K::Volume;
  IndicatorSeries bars;
  // With 3 decimals these are 27.206, 0.389, 0 and 1500. Large values lose their fraction, small
  // ones keep it, and 1500 is shortened to "2k".
  bars.main = {27206, 389, 0, 1'500'000};
  const std::pair<uint8_t, std::string> at3[] = {{0, "27"}, {1, "0.389"}, {2, "0"}, {3, "2k"}};
  for (const auto& [i, text] : at3) EXPECT_EQ(legend_indicator_value_text(volume, &bars, i, 2, 3), text) << i;
  EXPECT_EQ(legend_indicator_value_text(volume, &bars, 0, 2, 0), "27k");  // whole lots as before
  // The newest band's POC, its volume and the partial mark.
  ProfileBand b;
  // Stored prices count 100'000 units to 1.00, so 10'000'000 is 100.00. The volume written is both
  // sides of the POC's cell together, 1200 + 300 = 1500.
  b.profile.cells = {{10'000'000, 1200, 300, 1, 1}};
  b.profile.poc = 10'000'000;
  b.partial = true;
  EXPECT_EQ(legend_profile_value_text(std::vector<ProfileBand>{b}, 2), "POC 100.00 · 1.50k · частично");
  EXPECT_EQ(legend_profile_value_text(std::nullopt, 2), "");
}

// The line is cut into dashes of 4 px, one every 8 px, and the last one must not run past the
// plot. In 103 px the dash at 96 is whole. In 99 px it is clipped to 3.
TEST(ChartReadouts, LastPriceDashes) {
  struct Case {
    float width, last_w;
  } cases[] = {{103, 4}, {99, 3}};
  for (const Case& k : cases) {
    Canvas c;
    ChartViewState v = view_with_bars(5);
    // The range includes its upper end, so a price equal to `hi` still gets its line and badge,
    // while 201 gets neither.
    v.model.last_price = 200;  // the plot's top edge
    const ChartLayout l = plain_layout(0, k.width, 100, 5);
    ChartBadges badges;
    draw_last_price(v, l, settings::ChartSettings{}, chart_colors({}, UiMetrics{}), UiMetrics{}, 11, badges, c.list,
                    c.panel());
    std::vector<float> xs;
    float last_w = 0;
    for (const auto& r : c.list.rects)
      if (std::fabs(r.size[1] - 1) < 0.01f) {
        // The dashes are picked out by their height of 1 px, and after the loop `last_w` holds the
        // width of the last one emitted. The checks therefore need them drawn from left to right.
        xs.push_back(r.pos[0]);
        last_w = r.size[0];
      }
    // Starts at 0, 8, ... 96 make 13 dashes.
    ASSERT_EQ(xs.size(), 13u) << k.width;
    EXPECT_FLOAT_EQ(xs[12], 96);
    EXPECT_FLOAT_EQ(last_w, k.last_w);
    EXPECT_EQ(badges.price.size(), 1u);
    // Above the range: neither line nor badge.
    Canvas d;
    v.model.last_price = 201;
    ChartBadges none;
    draw_last_price(v, l, settings::ChartSettings{}, chart_colors({}, UiMetrics{}), UiMetrics{}, 11, none, d.list,
                    d.panel());
    EXPECT_TRUE(d.list.rects.empty());
  }
}

// The configured width is held between 1 and 3 px: 0 draws 1, 7 draws 3. The vertical line runs
// through the panes under the plot as well, down to 254 + 50 = 304.
TEST(ChartReadouts, CrosshairWidthsAndPanes) {
  struct Case {
    uint32_t width;
    float px;
  } cases[] = {{0, 1}, {2, 2}, {7, 3}};
  for (const Case& k : cases) {
    Canvas c;
    ChartViewState v = view_with_bars(10);
    ChartLayout l = plain_layout(0, 400, 200, 10);
    l.panes.push_back({1, 0, {0, 202, 400, 50}, 0, 100, 64});
    l.panes.push_back({1, 1, {0, 254, 400, 50}, 0, 100, 64});
    v.hover = std::pair{100.5f, 50.0f};
    settings::ChartSettings s;
    s.crosshair_width = k.width;
    ChartBadges b;
    draw_crosshair(v, l, s, chart_colors({}, UiMetrics{}), UiMetrics{}, 11, b, c.list, c.panel());
    bool vertical = false;
    for (const auto& r : c.list.rects)
      if (std::fabs(r.size[0] - k.px) < 0.01f && std::fabs(r.pos[1] + r.size[1] - 304) < 0.01f) vertical = true;
    EXPECT_TRUE(vertical) << k.width;
    EXPECT_EQ(b.price.size(), 1u);
    EXPECT_EQ(b.time.size(), 1u);
  }
  // Over the time axis: no crosshair at all.
  Canvas c;
  ChartViewState v = view_with_bars(10);
  // The plot ends at y 200 and the time axis at 218, so y 210 is on the axis. The legend still
  // follows the pointer there, but the crosshair does not.
  v.hover = std::pair{100.0f, 210.0f};
  ChartBadges b;
  draw_crosshair(v, plain_layout(0, 400, 200, 10), settings::ChartSettings{}, chart_colors({}, UiMetrics{}),
                 UiMetrics{}, 11, b, c.list, c.panel());
  EXPECT_TRUE(c.list.rects.empty());
}

// A badge that would meet the reserved gear corner is left out, not shifted. In a range of 100 to
// 200 over 200 px, the price 100.5 lies at y 199.
TEST(ChartReadouts, BadgesKeepOffTheGear) {
  ChartLayout l = plain_layout(0, 400, 200, 10);
  ASSERT_EQ(chart_reserved_rects(l).size(), 1u);
  Canvas c;
  ChartViewState v = view_with_bars(10);
  v.model.last_price = 100.5;  // near the bottom, under the gear
  ChartBadges b;
  draw_last_price(v, l, settings::ChartSettings{}, chart_colors({}, UiMetrics{}), UiMetrics{}, 11, b, c.list,
                  c.panel());
  EXPECT_TRUE(b.price.empty());
  EXPECT_TRUE(c.texts().empty());
  // Percent scale writes the change from the base.
  l.scale = settings::PriceScale::Percent;
  l.base_price = 100;
  EXPECT_EQ(chart_price_text(l, 101.25, 2), "+1.25%");
  // Without a base there is nothing to divide by, so the plain price is written. It keeps both
  // decimals although only 1 is passed.
  l.base_price = 0;
  EXPECT_EQ(chart_price_text(l, 101.25, 1), "101.25");
}

// The ask side comes before the bid side, for quantities as for trade counts. The delta is ask
// minus bid, but the pair text writes the bid first: `cell(0, 3, 4)` reads "4" and "3".
core::FootprintCell cell(uint64_t price, uint64_t ask, uint64_t bid, uint32_t at = 1, uint32_t bt = 1) {
  return {price, ask, bid, at, bt};
}

// Whole lots (0 decimals) read as counts; a quantity of 3 decimals (thousandths of a BTC) in
// BTC, compact as the volume pane writes it, the delta with every decimal it has.
TEST(ChartFootprint, CellTexts) {
  using FC = settings::FootprintContent;
  // The zero cell tells the contents apart: a volume is left blank, a trade count reads "0" and a
  // delta "+0". In the mixed texts each part is shortened on its own: 700 + 600 in thousandths is
  // 1.3, written "1", while its delta of 100 keeps its decimal as "+0.1".
  struct Case {
    FC content;
    core::FootprintCell c;
    uint8_t qty_decimals;
    CellText::Kind kind;
    std::string first, second;
  } cases[] = {
      {FC::Volume, cell(0, 0, 0, 0, 0), 0, CellText::Kind::Single, "", ""},
      {FC::Trades, cell(0, 0, 0, 0, 0), 0, CellText::Kind::Single, "0", ""},
      {FC::Delta, cell(0, 0, 0, 0, 0), 0, CellText::Kind::Single, "+0", ""},
      {FC::Delta, cell(0, 5, 1500), 0, CellText::Kind::Single, "-1495", ""},
      {FC::BidAskCentered, cell(0, 2000, 0), 0, CellText::Kind::Single, "×2k", ""},
      {FC::VolumeTrades, cell(0, 700, 600, 2, 3), 0, CellText::Kind::Single, "1k×5", ""},
      {FC::VolumeDelta, cell(0, 700, 600), 0, CellText::Kind::Single, "1k +100", ""},
      {FC::BidAsk, cell(0, 3, 4), 0, CellText::Kind::Pair, "4", "3"},
      {FC::None, cell(0, 3, 4), 0, CellText::Kind::None, "", ""},
      {FC::Volume, cell(0, 11243, 0), 3, CellText::Kind::Single, "11", ""},
      {FC::Volume, cell(0, 300, 89), 3, CellText::Kind::Single, "0.389", ""},
      {FC::Volume, cell(0, 0, 0, 0, 0), 3, CellText::Kind::Single, "", ""},
      {FC::Trades, cell(0, 11243, 0, 7, 2), 3, CellText::Kind::Single, "9", ""},
      {FC::Delta, cell(0, 5, 1500), 3, CellText::Kind::Single, "-1.495", ""},
      {FC::Delta, cell(0, 2500, 0), 3, CellText::Kind::Single, "+2.5", ""},
      {FC::Delta, cell(0, 4000, 4000), 3, CellText::Kind::Single, "+0", ""},
      {FC::VolumeDelta, cell(0, 700, 600), 3, CellText::Kind::Single, "1 +0.1", ""},
      {FC::BidAskCentered, cell(0, 2000, 0), 3, CellText::Kind::Single, "×2", ""},
      {FC::BidAsk, cell(0, 12000, 50), 3, CellText::Kind::Pair, "0.05", "12"},
      {FC::Volume, cell(0, 1'500'000, 0), 3, CellText::Kind::Single, "2k", ""},
  };
  for (const Case& k : cases) {
    const CellText t = footprint_cell_text(k.content, k.c, k.qty_decimals);
    EXPECT_EQ(t.kind, k.kind);
    EXPECT_EQ(t.first, k.first);
    EXPECT_EQ(t.second, k.second);
  }
  settings::FootprintSettings f;
  f.content = FC::Delta;
  // The ladder mode overrides the content setting: delta is chosen, yet the cell still shows the
  // bid and ask pair.
  f.mode = settings::FootprintMode::BidAskLadder;
  EXPECT_EQ(footprint_cell_text_for(f, cell(0, 3, 4), 0).kind, CellText::Kind::Pair);
}

// The sizes are tried from large to small, and the first that fits both the height and the room
// wins. If the smallest one fails too, nothing is returned and the text has to be left out.
TEST(ChartFootprint, FitSizes) {
  TextMeasure m;
  // V 11 in a 9-px cell: 7.7 first; wider than the room at 7.7, then 6.
  EXPECT_FLOAT_EQ(footprint_fit_size(m, "12", 11, 9, 100)->size, 7.7f);
  // The room is exactly three letters at size 6, so the check passes only if an exact fit counts.
  // A tenth of a pixel less gives no size.
  const float at6 = 3 * kAdvance * 6;
  EXPECT_FLOAT_EQ(footprint_fit_size(m, "123", 11, 9, at6)->size, 6.0f);
  EXPECT_FALSE(footprint_fit_size(m, "123", 11, 9, at6 - 0.1f));
  EXPECT_FALSE(footprint_fit_size(m, "1", 11, 5, 100));  // 6 > 5.01
  // A font already below 6 is kept as it is and not raised to the smallest step.
  EXPECT_FLOAT_EQ(footprint_fit_size(m, "1", 5, 20, 100)->size, 5.0f);
  // The footer's 8-px rows with V 11: 8, 6.8, then 6.
  EXPECT_FLOAT_EQ(footprint_fit_size(m, "1", 8, 8, 100)->size, 8.0f);
  EXPECT_FLOAT_EQ(footprint_fit_size(m, "1234", 8, 8, 4 * kAdvance * 6.8f)->size, 6.8f);
}

// A footprint model of `n` bars with one column each: cells at 100.00 and 100.01.
ChartViewState footprint_view(size_t n) {
  ChartViewState v = view_with_bars(n);
  // A tick of 0.01 is 1000 stored units, which is the distance between the two cells below.
  v.model.tick = 0.01;
  v.model.footprint_scale = 1;
  v.model.price_decimals = 2;
  for (size_t i = 0; i < n; ++i) {
    FootprintColumn c;
    // The totals below are written by hand and have to match these cells: buy 1500 + 10, sell 2600
    // + 10, trades 2 + 3 + 1 + 1. The POC is the first cell, 4100 against 20.
    c.cells = {cell(10'000'000, 1500, 2600, 2, 3), cell(10'001'000, 10, 10)};
    c.total = 4120;
    c.buy = 1510;
    c.sell = 2610;
    c.trades = 7;
    c.poc = 10'000'000;
    c.val = 10'000'000;
    c.vah = 10'001'000;
    v.model.footprint_columns.push_back(c);
  }
  return v;
}

// The cell texts a frame copies from the last one equal a fresh frame's: a label kept clear
// cuts a cell's texts and gives them back when it goes, a column built anew (its stamp moved)
// shows its new numbers, and another font or another unit lays every text out again.
TEST(ChartFootprint, KeptTextsEqualFreshFrame) {
  ChartViewState v = footprint_view(6);
  // One stamp per column, in the same order. A column's stamp has to change together with its
  // cells, otherwise the kept texts still count as current.
  for (uint64_t i = 0; i < 6; ++i) v.model.footprint_stamps.push_back(i + 1);
  // Columns are 100 px wide, and 0.04 of price over 300 px makes each 0.01 row 75 px high. The
  // label's position below is worked out from this.
  const ChartLayout l = plain_layout(0, 600, 300, 6, 99.99, 100.03);
  settings::ChartSettings s;
  s.chart_type = settings::ChartType::Footprint;
  using Runs = std::vector<std::tuple<std::string, float, float, float>>;
  // Every call draws on a new Canvas, so the texts kept between frames travel with the view's
  // model and not with the drawing surface.
  const auto frame = [&](const ChartViewState& view, float font, std::optional<Rect> label) {
    Canvas c;
    (void)draw_footprint_additions(view, l, s, UiMetrics{}, font, label, c.list, c.panel());
    Runs out;
    for (const auto& r : c.text.queues.main) out.emplace_back(r.text, r.x, r.y, r.size);
    return out;
  };
  // Clears the kept texts on a copy. Clearing them in `v` itself would make the next frame start
  // from nothing, and the comparison would prove nothing about reuse.
  const auto fresh = [&](float font, std::optional<Rect> label) {
    ChartViewState f = v;
    f.model.footprint_texts_drawn = {};
    return frame(f, font, label);
  };
  const Runs first = frame(v, 11, std::nullopt);
  EXPECT_EQ(first, fresh(11, std::nullopt));
  // Over the lower cell of column 2 (x 200-299, y 150-225).
  const Rect label{210, 160, 50, 20};
  const Runs cut = frame(v, 11, label);
  EXPECT_EQ(cut, fresh(11, label));
  // Exactly one run goes missing, so the neighbouring cells keep their texts.
  EXPECT_EQ(cut.size() + 1, first.size());
  EXPECT_EQ(frame(v, 11, std::nullopt), first);
  v.model.footprint_columns[3].cells[0] = cell(10'000'000, 9100, 2600, 2, 3);
  v.model.footprint_stamps[3] = 99;
  const Runs rebuilt = frame(v, 11, std::nullopt);
  EXPECT_EQ(rebuilt, fresh(11, std::nullopt));
  // Equality with a fresh frame alone would also hold if the changed cell had no influence on the
  // text, so the frame must differ from the first one too.
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ(frame(v, 9, std::nullopt), fresh(9, std::nullopt));
  // Taken at the same font just before the unit changes, so that the difference checked below can
  // come only from `qty_decimals`.
  const Runs whole_lots = frame(v, 9, std::nullopt);
  v.model.qty_decimals = 3;
  const Runs thousandths = frame(v, 9, std::nullopt);
  EXPECT_EQ(thousandths, fresh(9, std::nullopt));
  EXPECT_NE(thousandths, whole_lots);
}

TEST(ChartFootprint, FooterHoverAndPoc) {
  FootprintColumn c = footprint_view(1).model.footprint_columns[0];
  using Footer = std::array<std::string, 3>;
  // The footer and hover texts use the typographic minus sign, while the cell texts use the ASCII
  // hyphen. The delta is 1510 - 2610 = -1100, shortened to −1k.
  EXPECT_EQ(footprint_footer_texts(c, 0), (Footer{"4k", "−1k", "7"}));
  EXPECT_EQ(footprint_footer_texts(c, 3), (Footer{"4", "−1", "7"}));
  c.total = 389;
  c.buy = 9;
  c.sell = 380;
  EXPECT_EQ(footprint_footer_texts(c, 3), (Footer{"0.389", "−0.371", "7"}));
  // Equal sides give a bare "0" here, without the plus sign that a cell's delta text carries.
  c.buy = c.sell;
  EXPECT_EQ(footprint_footer_texts(c, 0)[1], "0");
  EXPECT_EQ(footprint_footer_texts(c, 3)[1], "0");
  EXPECT_EQ(*footprint_poc_va_text(c, 2), "Бар POC 100.00 · VA 100.00–100.01");
  // The price written is the middle of the row: 123450 plus half of the 10 units passed is 123455,
  // or 1.23455 with five decimals.
  EXPECT_EQ(footprint_cell_hover_text(cell(123450, 1500, 2600, 2, 3), 10, 5, 0),
            "1.23455 · A 2k · B 3k · ∑ 4k · Δ −1k · N 5");
  EXPECT_EQ(footprint_cell_hover_text(cell(123450, 0, 0, 0, 0), 10, 0, 0), "1.23 · A 0 · B 0 · ∑ 0 · Δ 0 · N 0");
  EXPECT_EQ(footprint_cell_hover_text(cell(123450, 11243, 0, 2, 0), 10, 5, 3),
            "1.23455 · A 11 · B 0 · ∑ 11 · Δ +11 · N 2");
  EXPECT_EQ(footprint_cell_hover_text(cell(123450, 0, 0, 0, 0), 10, 0, 3), "1.23 · A 0 · B 0 · ∑ 0 · Δ 0 · N 0");
  // In the plot over a cell; the empty slots right of the last bar read the last bar.
  ChartViewState v = footprint_view(5);
  ChartLayout l = plain_layout(0, 400, 200, 5, 99.99, 100.03);
  l.slots = 8;  // three empty slots on the left
  // 400 px over 8 slots. The five bars fill slots 3 to 7, so x 399 falls on bar 4 and x 10 on an
  // empty slot.
  l.slot_width = 50;
  // Halfway between 100.00 and 100.01, which is inside the lower cell, index 0.
  const float y = chart_price_to_y(l, 100.005);
  EXPECT_EQ(footprint_cell_at(v.model, l, 1000, 399, y), (std::optional<std::pair<size_t, size_t>>{{4, 0}}));
  EXPECT_FALSE(footprint_cell_at(v.model, l, 1000, 399, 201));
  EXPECT_FALSE(footprint_cell_at(v.model, l, 1000, 10, y));  // an empty slot on the left
  Canvas k;
  const auto box = footprint_hover_box(v.model, l, 11, 399, y, 30, k.panel());
  ASSERT_TRUE(box);
  // The pointer is at x 399 and the box at x 6, so the box does not follow the pointer. Its top is
  // the 30 passed in.
  EXPECT_FLOAT_EQ(box->rect.x, 6);
  EXPECT_FLOAT_EQ(box->rect.y, 30);
  EXPECT_FLOAT_EQ(box->rect.h, 21);
}

TEST(ChartFootprint, AdditionsStackAndMarker) {
  ChartViewState v = footprint_view(10);
  // Moves the oldest bar back, well before the footprint's start at bar 4. The source marker
  // appears only when the data begin after the oldest bar.
  v.model.bars[0].time = 1'699'999'000;
  v.model.footprint_source = 2;
  v.model.footprint_start = v.model.bars[4].time;
  const ChartLayout l = plain_layout(0, 400, 250, 10, 99.99, 100.03);
  settings::ChartSettings s;
  s.chart_type = settings::ChartType::Footprint;
  s.indicators.assign(2, settings::IndicatorConfig{});
  Canvas c;
  // The strip ends at 22, a gap of 2 and two indicator rows of 15 lead to 54, and another 2 gives
  // 56. One line of font 11 plus 6 is added for the marker, so the next box can be stacked from
  // the returned value.
  EXPECT_FLOAT_EQ(draw_footprint_additions(v, l, s, UiMetrics{}, 11, std::nullopt, c.list, c.panel()), 56 + 11 + 6);
  bool marker = false;
  for (const std::string& t : c.texts()) marker |= t.rfind("источник: архив · с ", 0) == 0;
  EXPECT_TRUE(marker);
  // Dashes at plot y + 18, 26, ... with bottoms above the plot's bottom.
  int dashes = 0;
  for (const auto& r : c.list.rects) dashes += std::fabs(r.size[0] - 1) < 0.01f && std::fabs(r.size[1] - 4) < 0.01f;
  // The last dash starts at 18 + 28 * 8 = 242 and ends at 246. The next would end at 254, below
  // the plot's 250.
  EXPECT_EQ(dashes, 29);
  EXPECT_EQ(footprint_source_name(255), "сессия");
  EXPECT_EQ(footprint_source_name(3), "биржа + архив");
  // No legend in a plot 219 px wide: the stack starts at plot y + 2; data from the oldest bar: no marker.
  v.model.footprint_start = 0;
  Canvas d;
  EXPECT_FLOAT_EQ(draw_footprint_additions(v, plain_layout(0, 219, 250, 10, 99.99, 100.03), s, UiMetrics{}, 11,
                                           std::nullopt, d.list, d.panel()),
                  2 + 11 + 6);
  for (const std::string& t : d.texts()) EXPECT_NE(t.rfind("источник", 0), 0u);
}

// Overlays share the same points, so the order of the tests inside the press decides: the load
// box, then the open date field, then the rest. With the field open, a press outside it closes the
// field before the badge under it is reached.
TEST(ChartHistory, OverlayPressOrder) {
  using O = ChartOverlayPress;
  const ChartLayout l = plain_layout(0, 600, 400, 40);
  settings::ChartSettings s;
  s.indicators.resize(2);
  struct Case {
    const char* what;
    bool running, goto_open;
    uint8_t history;
    float x, y;
    O want;
    // Only the indicator row case sets a row. The others also check that `row` stays 0.
    size_t row = 0;
  };
  const Case cases[] = {
      {"load box while a fetch runs", true, false, 0, 300, 130, O::LoadBox},
      {"the same point without a fetch", false, false, 0, 300, 130, O::None},
      {"the load box comes before the open field", true, true, 0, 300, 130, O::LoadBox},
      {"in the go-to-date field", false, true, 0, 300, 14, O::GotoField},
      {"elsewhere with the field open", false, true, 0, 10, 200, O::GotoClose},
      {"the edge badge", false, false, 0, 10, 200, O::HistoryBadge},
      {"no badge without history", false, false, 255, 10, 200, O::None},
      {"the chip", false, false, 0, 500, 12, O::LegendChip},
      {"an indicator row past its box", false, false, 0, 500, 22 + 2 + 15 + 3, O::IndicatorRow, 1},
      {"below the last row", false, false, 0, 500, 22 + 2 + 30 + 1, O::None},
      {"the strip", false, false, 0, 100, 12, O::Legend},
      {"the gear", false, false, 0, 600 + 64 - 12, 400 - 12, O::SettingsGear},
      {"the axis above the gear", false, false, 0, 600 + 64 - 12, 300, O::None},
  };
  for (const Case& c : cases) {
    ChartViewState v;
    v.model.bars.resize(40);
    v.model.total = 100;
    // 60 + 40 = 100 puts the view at the oldest bar, a condition for the edge badge to be there to
    // press.
    v.model.offset = 60;
    // These two values reveal side effects: only a press on the chip may turn `follow` on and
    // bring the offset back to 0. Every other press has to leave false and 7 in place.
    v.follow = false;
    v.offset = 7;
    v.overlays.history = c.history;
    v.overlays.load_running = c.running;
    const ChartOverlayHit hit = chart_overlay_press(v, l, s, c.goto_open, c.x, c.y);
    EXPECT_EQ(hit.what, c.want) << c.what;
    EXPECT_EQ(hit.row, c.row) << c.what;
    EXPECT_EQ(v.follow, c.want == O::LegendChip) << c.what;
    EXPECT_EQ(v.offset, c.want == O::LegendChip ? 0u : 7u) << c.what;
  }
}

TEST(ChartHistory, OverlayGeometry) {
  ChartModel m;
  m.bars.resize(40);
  m.total = 100;
  m.offset = 60;
  // 180 x 120 is the smallest plot that gets a badge. One pixel less in either direction gives
  // none.
  EXPECT_FLOAT_EQ(history_edge_badge_rect({0, 0, 180, 120}, 0, m)->w, 116);
  EXPECT_FALSE(history_edge_badge_rect({0, 0, 179, 400}, 0, m));
  EXPECT_FALSE(history_edge_badge_rect({0, 0, 400, 119}, 1, m));
  EXPECT_FALSE(history_edge_badge_rect({0, 0, 400, 400}, 255, m));
  m.offset = 10;  // away from the oldest bar: only "loading" shows
  EXPECT_FALSE(history_edge_badge_rect({0, 0, 400, 400}, 0, m));
  EXPECT_TRUE(history_edge_badge_rect({0, 0, 400, 400}, 1, m));
  EXPECT_FALSE(goto_date_field_rect({0, 0, 179, 100}));
  // The field leaves 8 px of the plot's width free and stops growing at 190.
  EXPECT_FLOAT_EQ(goto_date_field_rect({0, 0, 187, 100})->w, 179);
  EXPECT_FLOAT_EQ(goto_date_field_rect({0, 0, 400, 100})->w, 190);
  EXPECT_FALSE(history_load_box_rect({0, 0, 199, 100}));
  Canvas c;
  // A progress of 150 is held at 100, in the text as well as in the bar, whose full width is 204
  // px.
  draw_history_load_overlay({0, 0, 400, 300}, true, 150, 11, UiMetrics{}, c.list, c.panel(), false);
  EXPECT_TRUE(c.has("Загрузка истории · 100 %"));
  bool full = false;
  for (const auto& r : c.list.rects) full |= std::fabs(r.size[0] - 204) < 0.01f && std::fabs(r.size[1] - 4) < 0.01f;
  EXPECT_TRUE(full);
  Canvas d;
  draw_goto_date_input({0, 0, 400, 300}, "2024-01", false, 11, UiMetrics{}, d.list, d.panel());
  // The prompt and the typed part are separate runs, so each is looked up on its own.
  EXPECT_TRUE(d.has("Дата (ГГГГ-ММ-ДД): "));
  EXPECT_TRUE(d.has("2024-01"));
}

}  // namespace
}  // namespace korvid::ui::panels::chart
