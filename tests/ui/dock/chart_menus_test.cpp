/*
 * Checks the chart's context menus as plain data, with no window or renderer: a pointer position
 * becomes a hit, a hit inside a context becomes menu rows, and a hit with a symbol and interval
 * becomes the copied text. Rows are flattened to strings, so one comparison covers order, wording
 * and enabled state.
 */
#include "korvid/ui/panels/chart/chart_menus.h"

#include <cmath>

#include <gtest/gtest.h>

namespace korvid::ui::panels::chart {
namespace {

// "label" for actions, "(label)" for disabled rows, "[x] label" / "[ ] label" for toggles, "—".
std::vector<std::string> rows(const std::vector<ChartMenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& it : items) {
    // A submenu has no mark of its own and falls to the last branch, so it reads like an action;
    // tests that care about the difference unpack the variant with std::get.
    if (std::holds_alternative<ChartMenuItem::Separator>(it.v)) out.push_back("—");
    else if (auto* m = std::get_if<ChartMenuItem::Disabled>(&it.v)) out.push_back("(" + m->label + ")");
    else if (auto* t = std::get_if<ChartMenuItem::Toggle>(&it.v)) out.push_back((t->on ? "[x] " : "[ ] ") + t->label);
    else out.push_back(*it.label());
  }
  return out;
}

ChartMenuLayout layout() {
  ChartMenuLayout l;
  l.plot_x = 100;
  l.plot_y = 0;
  l.plot_w = 100;
  l.plot_h = 100;
  l.bar_step = 10;
  l.slots = 10;
  l.bars_shown = 4;  // a short chart: six empty slots on the left
  l.right_slots = 0;
  // Price falls as y grows: y 10 gives 990.
  l.y_to_price = [](float y) { return 1000.0 - y; };
  return l;
}

TEST(ChartMenus, HitUnderThePointer) {
  const std::vector<ChartMenuBar> bars{{10, 1.0}, {20, 2.0}, {30, 3.0}, {40, 4.0}};
  // With no bars at all the kind is 2, distinct from the 0 of an empty slot beside existing bars.
  EXPECT_EQ(chart_menu_hit(ChartMenuRegion::Plot, layout(), 150, 10, {}).kind, 2u);
  auto left = chart_menu_hit(ChartMenuRegion::Plot, layout(), 110, 10, bars);  // an empty slot
  EXPECT_EQ(left.kind, 0u);
  // Slot (110 - 100) / 10 = 1 holds no bar, so the time is the last bar's, while the price still
  // follows the pointer.
  EXPECT_EQ(left.time, 40);
  EXPECT_EQ(left.price, 990);
  // (175 - 100) / 10 gives slot 7; less the six empty slots, that is bar 1.
  auto on = chart_menu_hit(ChartMenuRegion::Plot, layout(), 175, 10, bars);  // slot 7: bar 1
  EXPECT_EQ(on.kind, 1u);
  EXPECT_EQ(on.bar_index, 1u);
  EXPECT_EQ(on.time, 20);
  // The legend takes the last bar and its price whatever the pointer position.
  auto legend = chart_menu_hit(ChartMenuRegion::Legend, layout(), 0, 0, bars);
  EXPECT_EQ(legend.bar_index, 3u);
  EXPECT_EQ(legend.price, 4.0);
  // On the time axis y has no price meaning: the result is the last bar's 4.0, not 990.
  auto axis = chart_menu_hit(ChartMenuRegion::TimeAxis, layout(), 90, 10, bars);
  EXPECT_EQ(axis.kind, 0u);
  EXPECT_EQ(axis.price, 4.0);
}

TEST(ChartMenus, ItemsByRegion) {
  ChartMenuContext c;  // no bars
  EXPECT_EQ(rows(chart_context_menu_items(ChartMenuRegion::Plot, c)),
            (std::vector<std::string>{"Вписать цену", "Сбросить вид", "К живому краю", "—", "(Закрепить перекрестие)",
                                      "(Копировать цену)", "Шкала", "—", "Настройки графика…"}));
  c.hit = {0, 0, 100.0, 0};
  // At the live edge the row that would go there is disabled.
  c.live = true;
  EXPECT_EQ(rows(chart_context_menu_items(ChartMenuRegion::TimeAxis, c)),
            (std::vector<std::string>{"Сбросить масштаб", "(К живому краю)", "—", "Перейти к дате…", "—",
                                      "Копировать цену", "—", "Настройки графика…"}));
  EXPECT_EQ(rows(chart_context_menu_items(ChartMenuRegion::PriceAxis, c)).size(), 6u);
  EXPECT_EQ(rows(chart_context_menu_items(ChartMenuRegion::Legend, c)).size(), 8u);
  c.crosshair_pinned = true;
  EXPECT_EQ(rows(chart_context_menu_items(ChartMenuRegion::Plot, c))[4], "Снять перекрестие");
  c.price_scale = 2;
  c.invert_scale = true;
  const auto items = chart_context_menu_items(ChartMenuRegion::Plot, c);
  // Separators count in the index: the one at 3 puts the scale submenu at 6.
  const auto& scale = std::get<ChartMenuItem::Submenu>(items[6].v);
  EXPECT_EQ(rows(scale.children),
            (std::vector<std::string>{"[ ] Обычная", "[ ] Логарифмическая", "[x] Процентная", "—", "[x] Инвертировать"}));
  const auto& fit = std::get<ChartMenuItem::Action>(items[0].v);
  EXPECT_EQ(fit.action, (ChartMenuAction{2, 0}));
  EXPECT_EQ(rows(chart_type_menu_items(4)),
            (std::vector<std::string>{"[ ] Свечи", "[ ] Бары", "[ ] Линия", "[ ] Область", "[x] Кластеры"}));
  // The action's second number is the entry's zero-based chart type.
  EXPECT_EQ(std::get<ChartMenuItem::Toggle>(chart_type_menu_items(4)[3].v).action, (ChartMenuAction{9, 3}));
}

TEST(ChartMenus, CopyPriceText) {
  // The hit's third field is the price and its fourth the time in seconds, printed as UTC; the
  // last argument sets the decimals.
  EXPECT_EQ(chart_copy_price_text("BTCUSDT", chart_interval_label(60), {1, 0, 64250.5, 1700000000}, 1),
            "BTCUSDT 1м 2023-11-14 22:13:20 64250.50");
  EXPECT_EQ(chart_copy_price_text("X", "1ч", {1, 0, 1.23456, 0}, 4), "X 1ч 1970-01-01 00:00:00 1.2346");
  // An interval without its own label takes a shorter one: 120 reads as one minute.
  EXPECT_EQ(chart_interval_label(120), "1м");
  EXPECT_EQ(chart_interval_label(86400), "1Д");
  EXPECT_EQ(chart_interval_label(1000000), "1Д");
  EXPECT_EQ(chart_interval_label(0), "1м");
  EXPECT_EQ(chart_interval_label(14400), "4ч");
}

}  // namespace
}  // namespace korvid::ui::panels::chart
