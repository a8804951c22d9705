/*
 * Names the header button under the pointer and draws that name in a framed box. The lookup turns
 * the layout's rectangles into a pointer table and returns a copy of the hit cell with its label;
 * the drawing step uses that cell to choose a place below or above. Labels view string literals,
 * so a result can outlive the layout.
 */
#include "korvid/ui/dock/tooltip.h"

#include <algorithm>

#include "korvid/ui/dock/menus.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

std::optional<HeaderTooltip> header_button_tooltip(const HeaderLayout& l, float px, float py) {
  auto opt = [](const std::optional<Rect>& r) { return r ? &*r : nullptr; };
  auto in = [](const auto& arr, size_t i) { return arr ? &(*arr)[i] : nullptr; };
  // Absent buttons become null and are skipped below. The middle cell of the tick stepper has no
  // entry, and the first match wins.
  const std::pair<const Rect*, std::string_view> cells[] = {
      {&l.close_rect, "Закрыть панель"},
      {opt(l.more_rect), "Меню панели"},
      {opt(l.instrument_settings_rect), "Настройки инструмента"},
      {opt(l.tab_list_rect), "Вкладки панели"},
      {opt(l.account_label_rect), "Счёт панели"},
      {opt(l.center_ladder_rect), "Центрировать стакан"},
      {in(l.zoom_pair, 0), "Масштаб меньше"},
      {in(l.zoom_pair, 1), "Масштаб больше"},
      {in(l.tick_stepper, 0), "Шаг цены: меньше"},
      {in(l.tick_stepper, 2), "Шаг цены: больше"},
      {opt(l.notes_navigator_rect), "Список страниц"},
      {opt(l.new_page_rect), "Новая страница"},
      {in(l.note_font_pair, 0), "Мельче шрифт заметки"},
      {in(l.note_font_pair, 1), "Крупнее шрифт заметки"},
  };
  for (const auto& [r, label] : cells)
    if (r != nullptr && r->contains(px, py)) return HeaderTooltip{*r, label};
  return std::nullopt;
}

void draw_tooltip(const HeaderTooltip& tip, float pointer_x, const Rect& area, const render::UiMetrics& m,
                  render::DrawList& overlay, render::TextContext& text) {
  const float d = std::max(m.font_size_small, 1.0f);
  const float tw = render::text_width_cached(text, tip.label, d);
  const float w = std::min(tw + 12, area.w), h = d + 12;
  // The left edge wins when the box is as wide as the area.
  const float x = std::max(std::min(pointer_x + 12, area.x + area.w - w - 2), area.x + 2);
  float y = tip.cell.y + kHeaderCell + 6;
  // Without room below, the box goes above the cell, no closer than 2 px to the area's top.
  if (area.y + area.h < y + h) y = std::max(tip.cell.y - h - 6, area.y + 2);
  popup_frame_push(overlay, {x, y, w, h}, m, m.control_fill);
  render::TextRun run;
  run.text.assign(tip.label);
  run.x = x + 6;
  run.y = y + 5;
  run.size = d;
  run.color = m.text_primary;
  text.queues.overlay.push_back(std::move(run));
}

}  // namespace korvid::ui::dock
