/*
 * Describes the panel settings window for accessibility in two forms. Ordinary targets get a tree
 * of tabs, scroll buttons, texts and click items, laid out from the dialog's rect and measured
 * label widths. Clock and timer targets get no such tree: clock_page_shown picks their panel and
 * clock_page_dialog_controls turns its drawn items into numbered buttons.
 */
#include "korvid/ui/dialogs/panel_settings/a11y.h"

#include <algorithm>

using korvid::ui::model::PanelKind;

namespace korvid::ui::dialogs::panel_settings {

// A label's position becomes its tab's number in the tree, so the order matters.
std::vector<std::string> panel_settings_tab_labels(PanelKind target) {
  if (target == PanelKind::Chart) return {"График", "Шкалы", "Холст", "Цвета", "Рисунки", "Индикаторы", "Шаблоны"};
  if (target == PanelKind::BubbleDom) return {"Торговля", "Стакан", "Тики", "Кластеры", "Общие", "Шаблоны"};
  return {"Колонки", "Общие настройки", "Шаблоны"};
}

std::optional<a11y::TreeUpdate> panel_settings_a11y_tree(UiContext& ui, const Room& room,
                                                         const dialogs::common::ShownDialog& s,
                                                         const a11y::TreeGeometry& geo) {
  if (s.target == PanelKind::Clock || s.target == PanelKind::Timer) return std::nullopt;
  const a11y::LRect& d = s.rect;
  const std::vector<std::string> labels = panel_settings_tab_labels(s.target);
  std::vector<float> widths;
  for (const auto& l : labels) {
    // Without a text layer nothing can be measured, so the tabs share the width equally.
    widths.push_back(ui.text_layer() ? ui.text_width(l, ui.theme_metrics().font_size_normal) + 20
                                     : d.w / static_cast<float>(labels.size()));
  }
  std::vector<a11y::SettingsTab> tabs;
  float x = d.x;
  for (size_t j = 0; j < labels.size(); ++j) {
    // Tabs are cut at the right edge: widths of 120, 120 and 120 in a 300 wide dialog give 120,
    // 120 and 60. Later ones stay in the list with width 0, so numbering holds.
    const float w = std::clamp(widths[j], 0.0f, std::max(d.x + d.w - x, 0.0f));
    tabs.push_back({labels[j], {x, d.y, w, 28}, static_cast<uint8_t>(j)});
    x += w;
  }
  const float c = std::max(std::max(d.w, 1.0f) - 7, 1.0f);
  // The last number is the signed scroll amount, negative for up. At width 600 both buttons start
  // 549 from the left edge.
  std::vector<a11y::ScrollItem> scrolls = {{"Прокрутить вверх", {d.x + c - 44, d.y + 36, 36, 22}, -120},
                                           {"Прокрутить вниз", {d.x + c - 44, d.y + 64, 36, 22}, 120}};
  const render::Rect rect{d.x, d.y, d.w, d.h};
  const std::vector<a11y::ClickItem> clicks = panel_settings_click_items(ui, room, s.panel_id, rect);
  return a11y::a11y_panel_settings_tree(geo, d, dialogs::common::dialog_primary_button(d), tabs,
                                        panel_settings_text_items(room, s.panel_id, rect), scrolls, clicks);
}

// The loop does not stop at a match, so the last one wins. The pointer leads into `shown` and
// lasts only as long as that vector is unchanged.
const dialogs::common::ShownDialog* clock_page_shown(const std::vector<dialogs::common::ShownDialog>& shown) {
  const dialogs::common::ShownDialog* s = nullptr;
  for (const auto& d : shown)
    if (d.kind == PanelKind::PanelSettings && (d.target == PanelKind::Clock || d.target == PanelKind::Timer)) s = &d;
  return s;
}

dialogs::common::DialogControls clock_page_dialog_controls(const dialogs::common::ShownDialog& s,
                                                           std::vector<std::pair<std::string, render::Rect>> items) {
  const bool clock = s.target == PanelKind::Clock;
  // Each page is named by its own window's title ("Настройки: Часы", "Настройки: Таймер").
  dialogs::common::DialogControls c{4,      "KORVID — Настройки: " + std::string(model::panel_kind_name(s.target)),
                                    clock ? "часы" : "таймер", s.rect, {}, {}};
  // Stable, so the other items keep their order and their codes stay predictable: A, "Закрыть", B
  // get the codes 1, 0, 2.
  std::stable_partition(items.begin(), items.end(), [](const auto& i) { return i.first == "Закрыть"; });
  uint32_t code = 0;
  for (auto& [label, r] : items) c.buttons.push_back({std::move(label), {r.x, r.y, r.w, r.h}, code++});
  return c;
}

}  // namespace korvid::ui::dialogs::panel_settings
