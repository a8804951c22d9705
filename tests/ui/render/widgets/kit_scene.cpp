/*
 * Builds one fixed frame from literal positions and sample data, so the same text measurements
 * give the same picture. The theme colours are turned into metrics first, and every later draw
 * call takes its sizes and colours from those. Shapes go to the draw list and labels to the queues
 * of the text context, which also measures the labels whose width decides a position. The scene
 * keeps no state between calls; hover and selection come from coordinates and indices written into
 * the code.
 */
#include "kit_scene.h"

#include <string>
#include <vector>

#include "korvid/ui/kit/kit.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "panel_kit_example.h"

namespace korvid::ui::kit::example {

using render::packed_rgba;

// Sets only the base colours; sizes such as the row height and the header fill come out of
// derive_header_style. Bid, buy and connected share one green, and ask, sell and disconnected one
// red, so a change to one of them has to be repeated in the others to keep them alike.
render::UiMetrics scene_metrics() {
  render::ThemeValues t;
  t.background = packed_rgba(18, 20, 26, 255);
  t.panel_background = packed_rgba(26, 30, 38, 255);
  t.border = packed_rgba(52, 58, 70, 255);
  t.text_primary = packed_rgba(226, 230, 238, 255);
  t.text_secondary = packed_rgba(160, 168, 182, 255);
  t.text_muted = packed_rgba(102, 110, 124, 255);
  t.bid_color = packed_rgba(64, 196, 132, 255);
  t.ask_color = packed_rgba(232, 86, 96, 255);
  t.mid_color = packed_rgba(120, 150, 255, 255);
  t.trade_buy = packed_rgba(64, 196, 132, 255);
  t.trade_sell = packed_rgba(232, 86, 96, 255);
  t.connected = packed_rgba(64, 196, 132, 255);
  t.disconnected = packed_rgba(232, 86, 96, 255);
  t.warning = packed_rgba(240, 180, 60, 255);
  return render::derive_header_style(t);
}

namespace {

ExampleTableState sample_table() {
  ExampleTableState s;
  // The loop bound keeps the ask count positive before its cast to unsigned: the last row, i = 39,
  // gives 400 - 273 = 127, while i = 58 would give -6 and wrap to a huge number.
  for (int i = 0; i < 40; ++i)
    s.rows.push_back({65000.5 - i * 0.5, static_cast<std::uint64_t>(1200 + i * 731), static_cast<std::uint64_t>(i * 13),
                      static_cast<std::uint64_t>(400 - i * 7), static_cast<std::uint64_t>(3 + i * 41)});
  // Two rows of 18 px are scrolled away, so the selected row 4 is the third one drawn.
  s.scroll_px = 2 * 18;
  s.selected = 4;
  return s;
}

struct Chip {
  std::string label;
  std::uint64_t index;
  std::uint8_t state;
};
struct Slot {
  float x, w;
  std::uint64_t index;
};

}  // namespace

// Only the draw list is reset here. Text runs are added to whatever the context's queues already
// hold, so a caller that reuses a context empties them first.
void build_kit_scene(render::DrawList& list, render::TextContext& text) {
  const render::UiMetrics m = scene_metrics();
  const float W = kSceneWidth, H = kSceneHeight;
  list.reset(W, H);

  // Left column: controls. The pointer rests on the secondary button.
  const float px = 130, py = 27;
  render::draw_panel_frame(list, {8, 8, 300, H - 48}, 0, m.corner_radius, m.header_fill, m.panel_background, m.border);
  const char* labels[4] = {"Купить", "Отмена", "Сброс", "Удалить"};
  // Fills a grid of two columns and two rows: i = 3 lands at x 160, y 52. The index is also cast
  // to ButtonStyle, so the order of the labels decides which style each one shows. The pointer at
  // (130, 27) lies inside button 0, which spans x 20 to 148 and y 18 to 44.
  for (int i = 0; i < 4; ++i)
    draw_themed_button(list, text, {20 + static_cast<float>(i % 2) * 140, 18 + static_cast<float>(i / 2) * 34, 128, 26},
                       labels[i], static_cast<ButtonStyle>(i), m, px, py);
  draw_labelled_toggle({"Показывать сетку", true}, 20, 92, m, px, py, list, text);
  draw_labelled_toggle({"Звук сделок", false}, 20, 114, m, px, py, list, text);
  // The three swatches cover the cases of the two optional colours: only the first set, only the
  // second set, and neither.
  draw_color_swatch({packed_rgba(91, 140, 255, 255), std::nullopt}, 20, 134, m, px, py, true, list, text);
  draw_color_swatch({std::nullopt, packed_rgba(232, 86, 96, 255)}, 150, 134, m, px, py, true, list, text);
  draw_color_swatch({}, 20, 160, m, px, py, true, list, text);
  draw_reset_cross(true, 150, 160, m, px, py, list);
  draw_section_header({"Общие", false}, 14, 190, 288, m, px, py, list, text);
  draw_section_header({"Колонки", true}, 14, 212, 288, m, px, py, list, text);
  draw_framed_label("65 000.50", {20, 246, 110, 22}, m.font_size_normal, m, list, text);
  panels::heatmap::draw_live_pause_chip(
      {150, 246, 70, 22}, true, m.font_size_small, m, list, text.queues,
      [&text](std::string_view s, float size) { return text_width_cached(text, s, size); });
  draw_chip_button({230, 246, 70, 22}, "Спот", m.font_size_small, true, true, m, list, text);

  // Every icon, in a row of cells.
  void (*icons[])(render::DrawList&, const Rect&, PackedRgba) = {render::draw_icon_chevron_down, render::draw_icon_chevron_up,
                                                                  render::draw_icon_close_x,      render::draw_icon_check,
                                                                  render::draw_icon_more,         render::draw_icon_gear,
                                                                  render::draw_icon_star};
  float ix = 20;
  for (auto* icon : icons) {
    render::rounded_rect_push(list, {ix, 282, 24, 24}, 4, m.control_fill);
    icon(list, {ix, 282, 24, 24}, m.text_primary);
    ix += 30;
  }
  // This icon takes an extra bool before the list, so it doesn't fit the function pointer array
  // and is drawn by hand in the next cell, at x = 20 + 7 * 30 = 230.
  render::rounded_rect_push(list, {ix, 282, 24, 24}, 4, m.control_fill);
  draw_icon_chevron_right(false, list, {ix, 282, 24, 24}, m.text_primary);

  // The example table.
  const ExampleTableState table = sample_table();
  const Rect panel{320, 8, 380, H - 48};
  render::draw_panel_frame(list, panel, 0, m.corner_radius, m.header_fill, m.panel_background, m.border);
  // One pixel is taken off each side because the table paints its own background over the whole
  // rectangle it gets, which would otherwise cover the frame's border.
  const Rect inner{panel.x + 1, panel.y + 1, panel.w - 2, panel.h - 2};
  const auto layout = example_table_layout(inner, m, table);
  draw_example_table(layout, table, 400, 120, m, list, text);

  // A popup menu with its submenu open, over the empty right side.
  using Menu = render::ContextMenuItem<int>;
  std::vector<Menu> items = {Menu{Menu::Heading{"Панель", 0}},
                             Menu{Menu::Action{"Разделить вправо", 1}},
                             Menu{Menu::Toggle{"Показать шапку", 2, 1}},
                             Menu{Menu::Separator{}},
                             Menu{Menu::Submenu{"Шаблоны", {Menu{Menu::Action{"Сохранить", 3}}, Menu{Menu::Action{"Загрузить", 4}}}}},
                             Menu{Menu::Disabled{"Отменить", 5}}};
  // Labels are measured at size 13 and 46 px is added before the clamp below: a widest label of
  // 100 px gives 146 and is raised to 160, one of 300 px gives 346 and is cut to 320.
  const float mw = item_tree_max_width_by(items, [&](const std::string& s) { return render::text_width_cached(text, s, 13); }) + 46;
  auto menu = context_menu_open<int>({712, 40, 1, 1}, items, std::clamp(mw, 160.0f, 320.0f), {0, 0, W, H - 24});
  // The index of the submenu entry in items, counting the heading and the separator. It has to
  // follow when entries are added or moved above it.
  menu.open_submenu = 4;
  draw_popup_menu(menu, m, 730, 40 + 22 * 3 + 7 + 8, list, text);

  // The status bar: three chips along the bottom.
  const std::vector<Chip> chips = {{"QUIK", 0, 0}, {"Binance", 1, 1}, {"Демо", 2, 4}};
  std::vector<Slot> slots;
  float x = 8;
  // Slots are laid left to right with 4 px between them, each as wide as its label plus 25. A 30
  // px label gives a slot from 8 to 63 and puts the next at 67. The chip's index is copied so that
  // a slot can be matched to its chip.
  for (const auto& c : chips) {
    const float w = render::text_width_cached(text, c.label, m.font_size_small) + 25;
    slots.push_back({x, w, c.index});
    x += w + 4;
  }
  draw_status_bar(chips, slots, {0, H - 24, W, 24}, {"Binance: 3 рынка", false, true}, m.font_size_small, m, 40, H - 12,
                  text, list);
}

}  // namespace korvid::ui::kit::example
