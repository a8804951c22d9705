/*
 * Checks which header cells offer a tooltip and where the tooltip is drawn. The hit tests read a
 * layout computed from a one-panel map, while the drawing part passes its own anchor rect and so
 * does not depend on that layout. Boxes land in the overlay draw list, the label in the text
 * context's overlay queue.
 */
#include "korvid/ui/dock/tooltip.h"

#include <gtest/gtest.h>

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {
namespace {

TEST(HeaderTooltipTest, CellsAndPlacement) {
  model::PanelMap m;
  m.emplace(1, model::PanelState::make(1, model::PanelKind::Dom, "BTCUSDT"));
  const HeaderLayout l = panel_header_layout({{}, 1, {0, 100, 600, 300}}, m, 11);
  EXPECT_EQ(header_button_tooltip(l, l.close_rect.x + 1, 101)->label, "Закрыть панель");
  EXPECT_EQ(header_button_tooltip(l, (*l.tick_stepper)[0].x, 101)->label, "Шаг цены: меньше");
  EXPECT_FALSE(header_button_tooltip(l, (*l.tick_stepper)[1].x + 1, 101));  // the value cell
  EXPECT_FALSE(header_button_tooltip(l, l.close_rect.x + 22, 101));          // right edge
  EXPECT_FALSE(header_button_tooltip(l, 10, 101));                           // the title

  render::UiMetrics um{};
  um.font_size_small = 11;
  um.corner_radius = 6;
  auto text = render::text_measure_context_new();
  render::DrawList overlay;
  const Rect area{0, 28, 1000, 548};
  const HeaderTooltip tip{{500, 100, 22, 22}, "Закрыть панель"};
  draw_tooltip(tip, 505, area, um, overlay, *text);
  ASSERT_EQ(overlay.rects.size(), 5u);
  const auto& fill = overlay.rects[4];
  const float tw = render::text_width_cached(*text, tip.label, 11);
  EXPECT_FLOAT_EQ(fill.size[0], tw + 12);
  EXPECT_EQ(fill.size[1], 23);
  EXPECT_EQ(fill.pos[1], 128);  // 28 px below the header's top
  // The fill is the last of the five rects, with a radius one below corner_radius: 6 - 1 = 5.
  EXPECT_EQ(fill.shape[1], 5);
  EXPECT_EQ(overlay.rects[0].shape[1], 6);
  EXPECT_EQ(overlay.rects[3].shape[1], 6);
  ASSERT_EQ(text->queues.overlay.size(), 1u);
  EXPECT_FALSE(text->queues.overlay[0].clip);

  // At the bottom of the window: above the strip; near the right edge: pulled left.
  overlay.rects.clear();
  // The area ends at y 28 + 548 = 576. Below the anchor the box would reach 560 + 28 + 23 = 611,
  // so it flips. Index 4 is this call's fill only because the list was emptied first.
  draw_tooltip({{900, 560, 22, 22}, tip.label}, 995, area, um, overlay, *text);
  EXPECT_EQ(overlay.rects[4].pos[1], 560 - 23 - 6);
  EXPECT_FLOAT_EQ(overlay.rects[4].pos[0] + overlay.rects[4].size[0], 998);
}

}  // namespace
}  // namespace korvid::ui::dock
