/*
 * Checks the controls around chart drawings: the floating toolbar of a selected drawing, the
 * object list, the tool rail with its flyout menus, and the tooltips. Layout functions turn the
 * fixture's geometry into rectangles, and hit and hover functions map a point back to a button,
 * row or slot. The drawing cases pass the same geometry with a view holding what is selected,
 * hovered and open, then read the queued text runs and the draw list. Text widths come from simple
 * measuring functions, so expected pixels do not depend on a real font.
 */
#include <gtest/gtest.h>

#include <memory>

#include "drawing_fixture.h"
#include "korvid/ui/panels/chart/drawing_controls.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::chart {
namespace {

using namespace testing;

// Measures 7 px per character, not per byte. Cyrillic letters take two bytes in UTF-8, so a
// seven-letter label is 49 px here, where a byte count would give 98.
float seven(std::string_view s) { return 7.0f * static_cast<float>(utf8::char_count(s)); }

TEST(DrawingUi, ToolbarPlacement) {
  ChartGeometry g = fixture_geometry();
  ChartDrawing d = drawing(DrawingKind::TrendLine, {{bar_time(40), 150}, {bar_time(60), 160}});
  auto r = drawing_toolbar_rect(g, d);
  ASSERT_TRUE(r);
  // Centred on the anchors: they stand at x 374 and 534, the middle is 454, and half of the
  // toolbar's 204 px puts its left edge at 352. Price 160 is the higher anchor at y 180, so the
  // top is 150.
  EXPECT_FLOAT_EQ(r->x, (bar_x(40) + bar_x(60)) / 2 - 102);
  EXPECT_FLOAT_EQ(r->y, price_y(160) - 30);
  // Within 30 px of the top: below the lowest anchor.
  ChartDrawing high = drawing(DrawingKind::TrendLine, {{bar_time(40), 195}, {bar_time(60), 190}});
  EXPECT_FLOAT_EQ(drawing_toolbar_rect(g, high)->y, price_y(190) + 6);
  // Filling the whole height: plot bottom − 24.
  ChartDrawing tall = drawing(DrawingKind::TrendLine, {{bar_time(40), 100}, {bar_time(60), 200}});
  // The anchors cover y 20 to 420, so neither usual place fits: 20 - 30 is above the plot and 420
  // + 6 is below it.
  EXPECT_FLOAT_EQ(drawing_toolbar_rect(g, tall)->y, 420 - 24);
  // Near the right edge: flush with plot right − 204.
  ChartDrawing edge = drawing(DrawingKind::HorizontalLine, {{bar_time(99), 150}});
  EXPECT_FLOAT_EQ(drawing_toolbar_rect(g, edge)->x, 850 - 204);
  g.plot.w = 259;
  EXPECT_FALSE(drawing_toolbar_rect(g, d));
  g.plot.w = 260;
  g.plot.h = 89;
  EXPECT_FALSE(drawing_toolbar_rect(g, d));
  g.plot.h = 90;
  EXPECT_TRUE(drawing_toolbar_rect(g, edge));
}

TEST(DrawingUi, ToolbarLayoutHitsAndTooltips) {
  // Nine buttons fill the width without gaps: 1 + 26 + 8 x 22 + 1 = 204. The first is 4 px wider,
  // so positions are not plain multiples of 22.
  const ToolbarLayout l = drawing_toolbar_layout(Rect{100, 50, 204, 24});
  EXPECT_EQ(l[0].rect, (Rect{101, 51, 26, 22}));
  EXPECT_EQ(l[1].rect, (Rect{127, 51, 22, 22}));
  EXPECT_EQ(l[8].rect, (Rect{281, 51, 22, 22}));  // ends 1 px before the right edge
  // Buttons are half-open on x. Pixel 127 is where button 0 ends and button 1 starts, and it goes
  // to button 1; 303 is the end of the last button and hits nothing.
  EXPECT_EQ(drawing_toolbar_hit(l, 127, 51), 1u);
  EXPECT_EQ(drawing_toolbar_hit(l, 303, 60), std::nullopt);
  ChartDrawing d = chart_drawing_new(DrawingKind::TrendLine);
  d.locked = true;
  d.hidden = true;
  EXPECT_EQ(drawing_toolbar_tooltip_text(DrawingToolbarButton::Lock, d), "Открепить");
  EXPECT_EQ(drawing_toolbar_tooltip_text(DrawingToolbarButton::Hide, d), "Показать");
  d.locked = d.hidden = false;
  EXPECT_EQ(drawing_toolbar_tooltip_text(DrawingToolbarButton::Lock, d), "Закрепить");
  EXPECT_EQ(drawing_toolbar_tooltip_text(DrawingToolbarButton::Hide, d), "Скрыть");
}

TEST(DrawingUi, ToolbarEdits) {
  ChartDrawing d = chart_drawing_new(DrawingKind::TrendLine);
  d.width = 1.0f;
  EXPECT_EQ(drawing_toolbar_edit(DrawingToolbarButton::Thinner, d).width, 1.0f);
  d.width = 5.8f;
  EXPECT_EQ(drawing_toolbar_edit(DrawingToolbarButton::Thicker, d).width, 6.0f);
  d.line = 1;
  EXPECT_EQ(drawing_toolbar_edit(DrawingToolbarButton::LineStyle, d).line, 2);
  d.line = 2;
  EXPECT_EQ(drawing_toolbar_edit(DrawingToolbarButton::LineStyle, d).line, 0);
  d.line = 7;
  EXPECT_EQ(drawing_toolbar_edit(DrawingToolbarButton::LineStyle, d).line, 0);
  // The copy is moved 3600 s later, so 100 becomes 3700. The second time is 10 below the int64
  // maximum, where a plain signed addition would overflow, so it stops at the maximum.
  d.points = {{100, 1}, {std::numeric_limits<int64_t>::max() - 10, 2}};
  ChartDrawing c = drawing_copy_shifted(d);
  EXPECT_EQ(c.points[0].time, 3700);
  EXPECT_EQ(c.points[1].time, std::numeric_limits<int64_t>::max());
}

TEST(DrawingUi, ListLimits) {
  ChartGeometry g = fixture_geometry();
  DrawingControlsView v;
  v.objects_open = true;
  EXPECT_FALSE(drawings_list_layout(g, 0, v));  // 44 px is below 64
  auto one = drawings_list_layout(g, 1, v);
  ASSERT_TRUE(one);
  // The panel starts 4 px right of the rail, which ends at x 26. Its height is 44 px plus 20 px a
  // row, so one row gives 64, the least height the list accepts.
  EXPECT_EQ(one->panel, (Rect{30, 70, 178, 64}));
  EXPECT_EQ(one->rows.size(), 1u);
  auto twelve = drawings_list_layout(g, 12, v);
  // Ten rows is the cap, not a lack of room: from y 70 to the plot's bottom at 420 there are 350
  // px, and (350 - 44) / 20 would allow 15.
  EXPECT_EQ(twelve->rows.size(), 10u);
  EXPECT_FLOAT_EQ(twelve->footer[1].x, 31 + 176.0f / 3);
  // A short chart: rows stop at the footer.
  g.plot.h = 150;  // bottom 170: 100 px of list
  auto short_list = drawings_list_layout(g, 12, v);
  ASSERT_TRUE(short_list);
  EXPECT_EQ(short_list->rows.size(), 2u);
  g.plot.h = 110;  // 60 px: too short
  EXPECT_FALSE(drawings_list_layout(g, 12, v));
  g = fixture_geometry();
  g.plot.w = 197;
  EXPECT_FALSE(drawings_list_layout(g, 3, v));
  g = fixture_geometry();
  g.rail.reset();
  g.show_toggle = Rect{3, 20, 20, 20};
  EXPECT_FALSE(drawings_list_layout(g, 3, v));
  v.objects_open = false;
  EXPECT_FALSE(drawings_list_layout(fixture_geometry(), 3, v));
}

TEST(DrawingUi, ListHits) {
  DrawingControlsView v;
  v.objects_open = true;
  auto l = *drawings_list_layout(fixture_geometry(), 3, v);
  const Rect eye = l.eyes[1];
  EXPECT_EQ(drawing_list_hit_test(l, eye.x + 1, eye.y + 1), (std::pair{DrawingListZone::Eye, size_t{1}}));
  EXPECT_EQ(drawing_list_hover(l, eye.x + 1, eye.y + 1), 1u);
  EXPECT_EQ(drawing_list_hit_test(l, l.locks[2].x, l.locks[2].y), (std::pair{DrawingListZone::Lock, size_t{2}}));
  EXPECT_EQ(drawing_list_hit_test(l, l.rows[0].x + 5, l.rows[0].y + 5), (std::pair{DrawingListZone::Row, size_t{0}}));
  // Footer buttons hover as 10 plus their index, whatever the row count: this list has three rows,
  // yet button 2 is 12. With rows capped at ten, the codes cannot collide with a row's.
  EXPECT_EQ(drawing_list_hover(l, l.footer[2].x + 2, l.footer[2].y + 2), 12u);
  EXPECT_EQ(drawing_list_hit_test(l, l.panel.x + 2, l.panel.y + 2), std::nullopt);  // the header
  std::vector<ChartDrawing> ds(2, chart_drawing_new(DrawingKind::TrendLine));
  EXPECT_TRUE(drawings_set_flag(ds, &ChartDrawing::hidden, true));
  EXPECT_FALSE(drawings_set_flag(ds, &ChartDrawing::hidden, true));  // no undo step
}

TEST(DrawingUi, RailSlots) {
  ChartGeometry g = fixture_geometry();  // rail 420 px high
  // An item keeps its slot index even when others are dropped. The top slots start at y 24 and
  // step by 22 px, while Undo and Redo are placed from the rail's bottom.
  RailSlots s = drawing_rail_slots(g);
  EXPECT_EQ(s[0].item, DrawingRailItem::Toggle);
  EXPECT_EQ(s[0].rect, (Rect{3, 24, 20, 20}));
  EXPECT_EQ(s[2].item, DrawingRailItem::Lines);
  EXPECT_EQ(s[10].item, DrawingRailItem::KeepTool);
  EXPECT_EQ(s[11].item, DrawingRailItem::Undo);
  EXPECT_FLOAT_EQ(s[11].rect.y, 440 - 46);
  EXPECT_EQ(s[12].item, DrawingRailItem::Redo);
  // Short: the lowest top slots go first, Undo and Redo as a pair.
  g.rail->h = 200;  // bottom 220
  s = drawing_rail_slots(g);
  EXPECT_EQ(s[7].item, DrawingRailItem::Utilities);  // y 178, bottom 198 <= 216
  // Slot 8 would start at y 200 and end at 220, past the limit of 216. Its array entry stays,
  // marked None.
  EXPECT_EQ(s[8].item, DrawingRailItem::None);
  EXPECT_EQ(drawing_rail_hit(g, 23, 44), (std::pair{size_t{0}, DrawingRailItem::Toggle}));  // closed rect
  EXPECT_EQ(drawing_rail_hit(g, 2, 44), std::nullopt);
  g.rail.reset();
  g.rail_hidden = true;
  g.show_toggle = Rect{3, 20, 20, 20};
  s = drawing_rail_slots(g);
  EXPECT_EQ(s[0].item, DrawingRailItem::Toggle);
  EXPECT_EQ(s[1].item, DrawingRailItem::None);
  EXPECT_EQ(drawing_rail_tooltip_text(DrawingRailItem::Toggle, true), "Показать инструменты");
  EXPECT_EQ(drawing_rail_tooltip_text(DrawingRailItem::Toggle, false), "Скрыть инструменты");
  g.show_toggle.reset();
  EXPECT_FALSE(drawing_rail_hit(g, 10, 30));
  EXPECT_EQ(tool_group_of(DrawingKind::Measure), DrawingRailItem::Notes);
  EXPECT_EQ(tool_group_of(DrawingKind::Arrow), DrawingRailItem::Shapes);
  EXPECT_EQ(tool_group_of(DrawingKind::CrossLine), DrawingRailItem::Lines);
}

TEST(DrawingUi, Flyout) {
  // Group n belongs to rail slot n + 2, so 0 is Lines in slot 2 and 5 is Utilities in slot 7. The
  // second argument is the active tool's code, and an entry of kind 3 is checked.
  auto lines = tool_group_items(0, static_cast<uint8_t>(DrawingKind::Rectangle));
  ASSERT_EQ(lines.size(), 9u);
  for (const auto& it : lines) EXPECT_NE(it.kind(), 3) << "another group's tool checks nothing";
  auto checked = tool_group_items(0, static_cast<uint8_t>(DrawingKind::Ray));
  EXPECT_EQ(checked[3].kind(), 3);
  auto utils = tool_group_items(5, 0);
  ASSERT_EQ(utils.size(), 5u);
  EXPECT_EQ(*utils[4].label(), "Удалить всё");
  const kit::MenuMetrics m = tool_flyout_metrics(13);
  EXPECT_FLOAT_EQ(tool_flyout_width(3, m, [](std::string_view) { return 10.0f; }), 160);
  EXPECT_FLOAT_EQ(tool_flyout_width(3, m, [](std::string_view) { return 1000.0f; }), 320);
  ChartGeometry g = fixture_geometry();
  auto p = tool_flyout_popup(g, 1, m, 200, g.content, kNoDrawingKind);
  ASSERT_TRUE(p);
  EXPECT_FLOAT_EQ(p->anchor.x, 26);
  EXPECT_FLOAT_EQ(p->anchor.y, drawing_rail_slots(g)[3].rect.y);
  EXPECT_FLOAT_EQ(p->menu.h, 4 * 22 + 7);
  EXPECT_FLOAT_EQ(p->menu.w, 200);
  auto narrow = tool_flyout_popup(g, 1, m, 200, Rect{0, 0, 100, 460}, kNoDrawingKind);
  EXPECT_FLOAT_EQ(narrow->menu.w, 92);
  g.rail->h = 100;  // room for four top slots: no Notes button
  // The flyout hangs from its button, so group 4 has nowhere to open once slot 6 is dropped.
  EXPECT_FALSE(tool_flyout_popup(g, 4, m, 200, g.content, kNoDrawingKind));
  // The font shrinks with little room, but not below 9 px.
  ChartGeometry tight = fixture_geometry();
  const float f = tool_flyout_font_size(tight, 0, Rect{0, 0, 60, 460}, 13,
                                        [](std::string_view s, float size) { return seven(s) * size / 13; });
  EXPECT_FLOAT_EQ(f, 9);
}

// The footer's labels share 176 px: one wider than its button is drawn smaller to fit it.
TEST(DrawingUi, ListFooterLabelsFitTheirButtons) {
  auto ctx = render::text_measure_context_new();
  const auto width = [](std::string_view s, float size) { return seven(s) * size / 13; };
  DrawingText text{*ctx, width, {}};
  UiMetrics theme{};
  DrawList list;
  const ChartGeometry g = fixture_geometry();
  const std::vector<ChartDrawing> ds = {drawing(DrawingKind::TrendLine, {{bar_time(40), 150}, {bar_time(60), 160}})};
  DrawingControlsView v;
  v.objects_open = true;
  draw_drawings_list(g, ds, v, theme, 13, list, text);
  const auto l = drawings_list_layout(g, ds.size(), v);
  ASSERT_TRUE(l);
  const auto& runs = ctx->queues.main;
  ASSERT_EQ(runs.size(), 5u);  // header, one row, three footer buttons
  for (size_t k = 0; k < 3; ++k) {
    const render::TextRun& r = runs[2 + k];
    EXPECT_EQ(r.text, kDrawingListFooter[k]);
    EXPECT_FLOAT_EQ(r.x, l->footer[k].x + 3);
    // Each label keeps 3 px free on both sides, so a button of 58.67 px leaves 52.67 for text. The
    // 1e-3 absorbs float rounding in the scaled width.
    EXPECT_LE(r.x + width(r.text, r.size), l->footer[k].x + l->footer[k].w - 3 + 1e-3f) << r.text;
  }
  EXPECT_FLOAT_EQ(runs[2].size, 13);  // "Удалить", 49 px, fits
  EXPECT_LT(runs[3].size, 13);
  EXPECT_LT(runs[4].size, runs[3].size);
}

TEST(DrawingUi, DrawsOnlyWhatIsOpen) {
  auto ctx = render::text_measure_context_new();
  DrawingText text{*ctx, [](std::string_view s, float) { return seven(s); }, {}};
  UiMetrics theme{};
  DrawList list;
  ChartGeometry g = fixture_geometry();
  std::vector<ChartDrawing> ds = {drawing(DrawingKind::TrendLine, {{bar_time(40), 150}, {bar_time(60), 160}})};
  DrawingControlsView v;
  draw_drawing_toolbar(g, ds, v, theme, 13, list, text);
  draw_drawings_list(g, ds, v, theme, 13, list, text);
  EXPECT_TRUE(list.rects.empty());
  v.selected = 0;
  v.toolbar_hover = 8;
  v.objects_open = true;
  draw_drawing_toolbar(g, ds, v, theme, 13, list, text);
  EXPECT_FALSE(list.rects.empty());
  // The buttons queue no text of their own: the single run is the tooltip of hovered button 8, the
  // last one.
  ASSERT_EQ(ctx->queues.main.size(), 1u);
  EXPECT_EQ(ctx->queues.main[0].text, "Свойства");
  draw_drawings_list(g, ds, v, theme, 13, list, text);
  // The queue still holds the toolbar's tooltip, so the list's five runs make six, and index 2 is
  // the row that follows the tooltip and the header.
  EXPECT_EQ(ctx->queues.main.size(), 6u);  // header, one row, three footer buttons
  EXPECT_EQ(ctx->queues.main[2].text, "Тренд");
  // The rail's tooltip needs the hover on the same slot, and no flyout or list open.
  ctx->queues.main.clear();
  v.objects_open = false;
  v.rail_hover = 2;
  const Rect lines = drawing_rail_slots(g)[2].rect;
  drawing_rail_tooltip(g, v, lines.x + 5, lines.y + 5, 13, theme, list, text);
  ASSERT_EQ(ctx->queues.main.size(), 1u);
  EXPECT_EQ(ctx->queues.main[0].text, "Линии");
  // The view now says slot 3 while the pointer is still over slot 2. That mismatch suppresses the
  // tooltip, so the count stays at 1.
  v.rail_hover = 3;
  drawing_rail_tooltip(g, v, lines.x + 5, lines.y + 5, 13, theme, list, text);
  EXPECT_EQ(ctx->queues.main.size(), 1u);
}

}  // namespace
}  // namespace korvid::ui::panels::chart
