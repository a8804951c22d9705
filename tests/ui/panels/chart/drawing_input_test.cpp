// The anchor under the pointer: the bar grid of the layout, extrapolated beyond the bars, and
// the magnet onto the bar's prices; the tools flyout laid out on the text layer's widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/text_measure.h"

namespace korvid::ui::panels::chart {
namespace {

struct Fixture {
  ChartViewState v;
  settings::ChartSettings s;
  ChartLayout l;
  Fixture() {
    for (uint64_t i = 0; i < 10; ++i) v.model.bars.push_back({600 + 60 * i, 10, 12, 9, 10, 1, 1});
    l = build_chart_layout({0, 0, 900, 400}, {0, 20}, 10, 10, 0, {}, 0, false, 64);
    l.bar_origin = std::pair<uint64_t, uint64_t>{600, 60};
    s.drawing_magnet = false;
  }
  float x_of_slot(double slot) const { return l.plot.x + static_cast<float>(slot) * l.slot_width; }
};

TEST(ChartPointAt, TimeOnTheBarGridAndBeyond) {
  Fixture f;
  struct Case {
    double slot;
    int64_t time;
  } cases[] = {{0.5, 600}, {3.4, 780}, {9.9, 1140}, {-1.5, 480}, {12.5, 1320}};
  for (const Case& c : cases)
    EXPECT_EQ(chart_point_at(f.v, f.l, f.s, f.x_of_slot(c.slot), 200, false).time, c.time) << c.slot;
  EXPECT_NEAR(chart_point_at(f.v, f.l, f.s, f.x_of_slot(2.5), f.l.plot.y + f.l.plot.h / 2, false).price, 10, 1e-6);
  ChartLayout flat = f.l;
  flat.slot_width = 0;
  EXPECT_EQ(chart_point_at(f.v, flat, f.s, f.x_of_slot(2.5), 200, false).time, 0);
}

TEST(ChartPointAt, MagnetTakesTheNearestPriceOpenFirst) {
  Fixture f;
  const float x = f.x_of_slot(4.5);
  const auto y_of = [&](double p) { return chart_price_to_y(f.l, p); };
  EXPECT_NEAR(chart_point_at(f.v, f.l, f.s, x, y_of(11.7), false).price, 11.7, 1e-3);  // magnet off
  EXPECT_DOUBLE_EQ(chart_point_at(f.v, f.l, f.s, x, y_of(11.7), true).price, 12);     // Ctrl: the high
  f.s.drawing_magnet = true;
  EXPECT_DOUBLE_EQ(chart_point_at(f.v, f.l, f.s, x, y_of(10.0), false).price, 10);  // open and close tie: open
  EXPECT_DOUBLE_EQ(chart_point_at(f.v, f.l, f.s, x, y_of(9.2), false).price, 9);
  // Outside the plot the magnet does nothing.
  EXPECT_NEAR(chart_point_at(f.v, f.l, f.s, f.l.plot.x + f.l.plot.w + 3, y_of(11.7), false).price, 11.7, 1e-3);
}

// The Lines flyout is laid out on the text layer's widths of its labels, as drawn and as the
// presses see it: as wide as the widest label with the paddings (160 px at least), and with
// little room right of the rail its font shrinks by what the labels measure (9 px at least).
TEST(ChartToolFlyout, LaidOutOnTheTextLayersWidths) {
  const std::unique_ptr<render::TextContext> text = render::text_measure_context_new();
  const TextMeasure measure = text_measure_of(*text);
  std::vector<std::string> labels;
  for (const ToolMenuItem& it : tool_group_items(0, kNoDrawingKind))
    if (const std::string* s = it.label()) labels.push_back(*s);
  const auto widest = [&](float size, auto&& width) {
    float w = 0;
    for (const std::string& s : labels) w = std::max(w, width(s, size));
    return w;
  };
  const auto measured = [&](const std::string& s, float size) { return render::text_width_cached(*text, s, size); };
  const auto estimated = [&](const std::string& s, float size) { return fixed_text_width(s, size); };
  // The Part's fit: need = 46k + the widest label at the panel's 13 px.
  const auto fitted = [&](float room, auto&& width) {
    const float need = 46 + widest(13, width);
    return room < need ? std::max(std::min(13 * room / need, 13.0f), 9.0f) : 13.0f;
  };
  for (const float body_w : {900.0f, 170.0f}) {
    SCOPED_TRACE(body_w);
    ChartViewState v;
    v.drawing_ui.popup_group = 0;
    v.drawing_ui.panel_font = 13;
    ChartLayout l = build_chart_layout({0, 0, body_w, 460}, {0, 20}, 10, 10, 0, {}, 0, false, 64);
    l.rail_visible = true;
    l.rail = {0, 20, 26, 420};
    const float room = body_w - 4 - 26;
    const float f = fitted(room, measured), k = f / 13;
    if (body_w < 200) {
      ASSERT_GT(std::fabs(f - fitted(room, estimated)), 0.2f) << "the fixture tells the measure from the estimate";
    }
    const std::optional<Rect> menu = chart_drawing_flyout_rect(v, l, text.get());
    ASSERT_TRUE(menu);
    EXPECT_NEAR(menu->w, std::min(std::clamp(widest(f, measured) + 46 * k, 160 * k, 320 * k), body_w - 8), 0.01f);
    // The frame draws it where the presses look for it, each label whole inside the box.
    DrawList list;
    list.reset(1000, 600);
    const float pointer[2] = {-1, -1};
    chart_frame_drawing_controls(v, l, settings::ChartSettings{}, UiMetrics{}, 13, pointer, list,
                                 PanelText{*text, measure});
    size_t drawn = 0;
    for (const render::TextRun& r : text->queues.main) {
      if (std::find(labels.begin(), labels.end(), r.text) == labels.end()) continue;
      ++drawn;
      EXPECT_FLOAT_EQ(r.size, f) << r.text;
      EXPECT_GE(r.x, menu->x) << r.text;
      EXPECT_LE(r.x + measured(r.text, r.size), menu->x + menu->w) << r.text;
    }
    EXPECT_EQ(drawn, labels.size());
    text->queues.main.clear();
    // The accessibility rows are those boxes too, their rows as high as the font says.
    size_t rows = 0;
    for (const auto& [label, r] : chart_drawing_a11y_places(v, l, text.get()))
      if (r.x >= menu->x && std::find(labels.begin(), labels.end(), label) != labels.end()) {
        ++rows;
        EXPECT_FLOAT_EQ(r.w, menu->w) << label;
        EXPECT_NEAR(r.h, 22 * k, 0.01f) << label;
        EXPECT_LE(r.y + r.h, menu->y + menu->h + 0.01f) << label;
      }
    EXPECT_EQ(rows, labels.size());
  }
}

}  // namespace
}  // namespace korvid::ui::panels::chart
