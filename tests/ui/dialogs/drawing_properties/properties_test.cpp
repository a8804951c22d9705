/*
 * Checks the drawing properties dialog from its geometry to its pixels. The kind of drawing
 * decides which of the fixed rows exist, and the layout places them in the content rectangle. The
 * hit test turns a point into a zone number, and the edit function applies that zone to a drawing.
 * Nodes and drawing are built on the same layout, so the tests compare them with the hit test and
 * the rows rather than with separate coordinates.
 */
#include <gtest/gtest.h>

#include <memory>

#include "korvid/ui/dialogs/drawing_properties/properties.h"

namespace korvid::ui::dialogs::drawing_properties {
namespace {

using panels::common::chart_drawing_new;
using panels::common::DrawingKind;

// Large enough for the dialog in both directions; a content 319 wide or 331 high is refused
// further down.
const Rect kContent{0, 0, 400, 360};

TEST(DrawingProperties, RowsByKind) {
  // Writes one digit per row index, so "111111100" means rows 0 to 6 exist and 7 and 8 do not.
  // Rows 0 to 5 are common to the kinds tried here. Row 6 belongs to Text, row 7 to the three
  // profiles, and row 8 to VolumeProfile alone.
  auto rows = [](DrawingKind k) {
    std::string s;
    for (size_t i = 0; i < kRows; ++i) s += row_exists(k, i) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(rows(DrawingKind::Text), "111111100");
  EXPECT_EQ(rows(DrawingKind::VolumeProfile), "111111011");
  EXPECT_EQ(rows(DrawingKind::VolumeProfileDynamic), "111111010");
  EXPECT_EQ(rows(DrawingKind::VolumeProfileWindow), "111111010");
  EXPECT_EQ(rows(DrawingKind::TrendLine), "111111000");
  auto l = drawing_properties_layout(kContent, DrawingKind::VolumeProfile);
  EXPECT_EQ(l.rows[6], (Rect{12, 40 + 32 * 6, 0, 0}));  // a gap keeps its place
  // Rows are 32 px apart from y 40, so row 7 starts at 264. Its right edge, 12 + 369 = 381, is
  // also the right edge of the plus button, 361 + 20.
  EXPECT_EQ(l.rows[7], (Rect{12, 40 + 32 * 7, 369, 26}));
  EXPECT_EQ(l.minus[7], (Rect{231, 40 + 32 * 7 + 2, 20, 22}));
  EXPECT_EQ(l.plus[7], (Rect{361, 40 + 32 * 7 + 2, 20, 22}));
  EXPECT_EQ(l.ok, (Rect{300, 330, 90, 24}));
  EXPECT_EQ(l.cancel, (Rect{202, 330, 90, 24}));
}

TEST(DrawingProperties, Zones) {
  // zone is the number that the edit function takes. A point on a row that has nothing to press
  // there gives 14, which differs from kZoneNone for a point off the rows.
  struct Case {
    DrawingKind kind;
    float x, y;
    uint8_t zone;
  };
  // The top of row 0. Each further 32 moves one row down, so row + 96 + 5 is inside row 3, the
  // fill row with its two buttons.
  const float row = 40;
  const Case cases[] = {
      {DrawingKind::TrendLine, 20, row + 5, 0},
      {DrawingKind::TrendLine, 231, row + 32 + 2, 1},   // width minus, edges inclusive
      {DrawingKind::TrendLine, 381, row + 32 + 24, 2},  // width plus, far corner
      {DrawingKind::TrendLine, 300, row + 32 + 5, 14},  // the width value
      {DrawingKind::TrendLine, 20, row + 64 + 5, 3},
      {DrawingKind::TrendLine, 240, row + 96 + 5, 4},
      {DrawingKind::TrendLine, 370, row + 96 + 5, 5},
      {DrawingKind::TrendLine, 20, row + 128 + 5, 8},
      {DrawingKind::TrendLine, 20, row + 160 + 5, 9},
      {DrawingKind::TrendLine, 20, row + 192 + 5, 14},  // no text row on a trend line
      {DrawingKind::Text, 20, row + 192 + 5, 10},
      {DrawingKind::VolumeProfile, 240, row + 224 + 5, 6},
      {DrawingKind::VolumeProfile, 370, row + 224 + 5, 7},
      {DrawingKind::VolumeProfile, 20, row + 256 + 5, 11},
      {DrawingKind::TrendLine, 310, 340, kZoneOk},
      {DrawingKind::TrendLine, 210, 340, kZoneCancel},
      {DrawingKind::TrendLine, 5, 5, kZoneNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawing_properties_hit(kContent, c.kind, c.x, c.y), c.zone) << c.x << "," << c.y;
  }
}

TEST(DrawingProperties, EditsAndValues) {
  auto d = chart_drawing_new(DrawingKind::TrendLine);
  d.width = 1.0f;
  // Steps stop at the limits: width stays within 1 and 6, so 5.8 goes to 6.0 and not beyond.
  EXPECT_EQ(drawing_properties_edit(1, d).width, 1.0f);
  d.width = 5.8f;
  EXPECT_EQ(drawing_properties_edit(2, d).width, 6.0f);
  d.width = 6.0f;
  EXPECT_EQ(drawing_properties_edit(2, d).width, 6.0f);
  d.fill_alpha = 10;
  // Opacity must stop at 0 and 255. A wrap in eight bits would turn a nearly clear fill opaque, or
  // the reverse.
  EXPECT_EQ(drawing_properties_edit(4, d).fill_alpha, 0);
  d.fill_alpha = 250;
  EXPECT_EQ(drawing_properties_edit(5, d).fill_alpha, 255);
  auto e = d;
  // There are three line styles in a cycle, so three presses on zone 3 come back to the first.
  for (int i = 0; i < 3; ++i) e = drawing_properties_edit(3, e);
  EXPECT_EQ(e.line, d.line);
  // The profile scale stays within 1 and 100.
  d.profile_scale = 1;
  EXPECT_EQ(drawing_properties_edit(6, d).profile_scale, 1u);
  d.profile_scale = 100;
  EXPECT_EQ(drawing_properties_edit(7, d).profile_scale, 100u);
  d.fill_alpha = 32;
  // The first argument here is a row index, not a zone: 3 is the fill row, while zone 3 is the
  // line style. 32 / 255 is 12.5 %, shown rounded as 13 %.
  EXPECT_EQ(drawing_properties_value(3, d), "13 %");
  d.fill_alpha = 255;
  EXPECT_EQ(drawing_properties_value(3, d), "100 %");
  d.fill_alpha = 0;
  EXPECT_EQ(drawing_properties_value(3, d), "0 %");
  // Row 6 is the text row, and a drawing without text shows a dash.
  EXPECT_EQ(drawing_properties_value(6, d), "—");
  EXPECT_EQ(drawing_properties_value(1, d), "6.0");
}

// Every button node, pressed at its centre, gives its own zone.
TEST(DrawingProperties, NodesFollowTheLayout) {
  for (auto kind : {DrawingKind::TrendLine, DrawingKind::Text, DrawingKind::VolumeProfile}) {
    auto d = chart_drawing_new(kind);
    auto nodes = drawing_properties_nodes(kContent, d);
    ASSERT_FALSE(nodes.empty());
    for (const auto& n : nodes) {
      // Such nodes have no press of their own, so there is no zone to compare.
      if (n.zone == kZoneNone) continue;
      EXPECT_EQ(drawing_properties_hit(kContent, kind, n.rect.x + n.rect.w / 2, n.rect.y + n.rect.h / 2), n.zone)
          << n.name;
    }
  }
  auto d = chart_drawing_new(DrawingKind::TrendLine);
  auto nodes = drawing_properties_nodes(kContent, d);
  // Looks for a node by its exact name. The value is part of it, so "Толщина: 1.5" also fixes the
  // width of a new trend line.
  auto named = [&](const std::string& name) {
    return std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.name == name; }) != nodes.end();
  };
  EXPECT_TRUE(named("Толщина: 1.5"));
  EXPECT_TRUE(named("Толщина: +"));
  EXPECT_TRUE(named("Линия: Сплошная"));
  EXPECT_FALSE(named("Текст"));
  // One control per row the kind uses, in row order, on the row; the stepped rows too.
  const DrawingPropertiesLayout l = drawing_properties_layout(kContent, DrawingKind::TrendLine);
  std::vector<std::string> rows;
  for (const auto& n : nodes) {
    if (!n.row) continue;
    rows.push_back(n.name);
    // Finds the row index from the label. An unknown name gives the end position, and the
    // assertion stops it before it is used to index the layout's rows.
    const size_t i = static_cast<size_t>(std::find(kRowLabels.begin(), kRowLabels.end(), n.name) - kRowLabels.begin());
    ASSERT_LT(i, kRows) << n.name;
    EXPECT_EQ(n.rect, l.rows[i]) << n.name;
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Цвет", "Толщина", "Линия", "Заливка", "Заблокировать", "Скрыть"}));
  EXPECT_TRUE(drawing_properties_nodes(Rect{0, 0, 300, 400}, d).empty());
}

TEST(DrawingProperties, DrawsNothingWhenSmall) {
  auto ctx = render::text_measure_context_new();
  render::DrawList list;
  render::UiMetrics theme{};
  auto d = chart_drawing_new(DrawingKind::Text);
  PropertiesView view{d, std::nullopt, false};
  // Each of the two sizes fails in one direction only, so width and height are both tested on
  // their own.
  draw_drawing_properties(view, Rect{0, 0, 319, 400}, theme, 0, 0, 11, 0, list, *ctx);
  draw_drawing_properties(view, Rect{0, 0, 400, 331}, theme, 0, 0, 11, 0, list, *ctx);
  EXPECT_TRUE(list.rects.empty());
  // The pointer is over the minus button of the width row, which spans 231..251 by 74..96.
  draw_drawing_properties(view, kContent, theme, 240, 40 + 32 + 5, 11, 0, list, *ctx);
  std::vector<std::string> texts;
  for (const auto& r : ctx->queues.main) texts.push_back(r.text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "Свойства: Текст");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "—"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Отмена"), texts.end());
  // Typing shows the field with its placeholder while the text is empty.
  ctx->queues.main.clear();
  // An empty string means that the field is open with nothing typed, unlike the nullopt above.
  PropertiesView typing{d, std::string(), true};
  draw_drawing_properties(typing, kContent, theme, 0, 0, 11, 0, list, *ctx);
  int shown = 0;  // the row's label, and the placeholder in the field
  for (const auto& r : ctx->queues.main) shown += r.text == "Текст";
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace korvid::ui::dialogs::drawing_properties
