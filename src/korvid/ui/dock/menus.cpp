#include "korvid/ui/dock/menus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

namespace {

float popup_radius(const render::UiMetrics& m) { return std::clamp(m.corner_radius * 5 / 6, 0.0f, 12.0f); }
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

void rounded(render::DrawList& list, float x, float y, float w, float h, const render::LinearColor& c, float r) {
  list.rects.push_back(render::make_rect_instance(x, y, w, h, c, render::ShapeMode::RoundedBox, r));
}

const render::LinearColor kHighlight{1, 1, 1, 10.0f / 255};

void overlay_text(render::TextContext& text, std::string_view s, float x, float y, float size, render::PackedRgba c) {
  render::TextRun run;
  run.text.assign(s);
  run.x = x;
  run.y = y;
  run.size = size;
  run.color = c;
  render::text_queue_push_overlay(text, std::move(run));
}

}  // namespace

void popup_frame_push(render::DrawList& list, const Rect& p, const render::UiMetrics& m, render::PackedRgba fill) {
  const float r = popup_radius(m);
  const float half = std::max(std::min(p.w, p.h) / 2, 0.0f);
  const float shadow_alpha[] = {5.0f / 255, 8.0f / 255, 12.0f / 255};
  const float shadow_dy[] = {6, 4, 2};
  for (int i = 0; i < 3; ++i) rounded(list, p.x, p.y + shadow_dy[i], p.w, p.h, {0, 0, 0, shadow_alpha[i]}, std::min(half, finite_or_zero(r + 1)));
  rounded(list, p.x - 1, p.y - 1, p.w + 2, p.h + 2, render::rgba_to_linear(m.border),
          std::min(std::max(std::min(p.w + 2, p.h + 2) / 2, 0.0f), finite_or_zero(r + 1)));
  rounded(list, p.x, p.y, p.w, p.h, render::rgba_to_linear(fill), std::min(half, finite_or_zero(r)));
}

std::vector<PanelMenuEntry> panel_menu_entries(const PanelMenuView& v) {
  using E = PanelMenuEntry;
  std::vector<E> out{E::OpenSettings};
  if (v.trading_module) out.push_back(E::TradingModule);
  if (v.order_preset != 255) out.insert(out.end(), {E::OrderPresetEntry, E::OrderProfileEntry, E::SaveProfile, E::KeyBindings});
  out.push_back(E::HeaderToggle);
  if (v.clusters) out.push_back(E::ClustersToggle);
  return out;
}

std::string panel_menu_label(PanelMenuEntry e, const PanelMenuView& v) {
  static const char* presets[] = {"QScalp", "Vataga", "CScalp", "Простая"};
  switch (e) {
    case PanelMenuEntry::OpenSettings: return "Настройки…";
    case PanelMenuEntry::TradingModule: return "Торговый модуль";
    case PanelMenuEntry::HeaderToggle: return v.header_hidden ? "Показать шапку" : "Скрыть шапку";
    case PanelMenuEntry::ClustersToggle: return v.clusters.value_or(false) ? "Скрыть кластеры" : "Показать кластеры";
    case PanelMenuEntry::OrderPresetEntry:
      return fmt::format("{}: {}", "Пресет заявок", v.order_preset < 4 ? presets[v.order_preset] : "");
    case PanelMenuEntry::OrderProfileEntry:
      return fmt::format("{}: {}", "Профиль заявок",
                         v.order_profile && !v.order_profile->empty() ? *v.order_profile : std::string("нет"));
    case PanelMenuEntry::SaveProfile: return "Сохранить профиль…";
    case PanelMenuEntry::KeyBindings: return "Привязки клавиш…";
  }
  return {};
}

Rect panel_menu_rect(const Rect& a, size_t entries, float window_w, float window_h) {
  const float h = kMenuRow * static_cast<float>(entries + 1);
  float left = a.x + a.w - kPanelMenuWidth, top = a.y + a.h + 2;
  // Kept 4 px inside the window on every side it can be (the start wins when it cannot).
  left = std::max(std::min(left, window_w - 4 - kPanelMenuWidth), 4.0f);
  top = std::max(std::min(top, window_h - 4 - h), 4.0f);
  return {left, top, kPanelMenuWidth, h};
}

int panel_menu_row_at(const Rect& m, float x, float y) {
  if (!m.contains(x, y)) return -1;
  return static_cast<int>(std::floor((y - m.y) / kMenuRow));
}

void panel_menu_render(const render::UiMetrics& m, float px, float py, const Rect& menu, const PanelMenuView& view,
                       render::DrawList& overlay, render::TextContext& text) {
  popup_frame_push(overlay, menu, m, m.panel_background);
  const float left = menu.x, top = menu.y, f = m.font_size_normal;
  const float h = std::max(popup_radius(m) - 1, 0.0f);
  const float ty = top + (kMenuRow - f) / 2;
  const bool in_zoom = py >= top && py < top + kMenuRow;
  if (in_zoom && px >= left && px < left + 22) rounded(overlay, left + 1, top, 20, 22, kHighlight, finite_or_zero(std::min(h, 10.0f)));
  overlay_text(text, "−", left + 8, ty, f, m.text_primary);
  if (in_zoom && px >= left + 178 && px < left + 200)
    rounded(overlay, left + 179, top, 20, 22, kHighlight, finite_or_zero(std::min(h, 10.0f)));
  overlay_text(text, "+", left + 186, ty, f, m.text_primary);
  std::string zoom = "100 %";
  if (view.zoom) {
    const float z = std::round(*view.zoom * 100);
    const int32_t pct = std::isnan(z) ? 0
                        : z >= 2147483647.0f ? std::numeric_limits<int32_t>::max()
                        : z <= -2147483648.0f ? std::numeric_limits<int32_t>::min()
                                             : static_cast<int32_t>(z);
    zoom = fmt::format("{} %", pct);
  }
  overlay_text(text, zoom, left + 77, ty, f, m.text_primary);
  const auto entries = panel_menu_entries(view);
  for (size_t i = 1; i <= entries.size(); ++i) {
    const float yi = top + kMenuRow * static_cast<float>(i);
    const bool off = panel_menu_entry_disabled(view, entries[i - 1]);
    if (!off && px >= left && px < left + kPanelMenuWidth && py >= yi && py < yi + kMenuRow)
      rounded(overlay, left + 1, yi, 198, 22, kHighlight, finite_or_zero(std::min(h, 11.0f)));
    overlay.rects.push_back(render::make_rect_instance(left + 1, yi, 198, 1, render::rgba_to_linear(m.border)));
    overlay_text(text, panel_menu_label(entries[i - 1], view), left + 8, yi + (kMenuRow - f) / 2, f,
                 off ? m.text_muted : m.text_primary);
  }
}

Rect window_type_list_rect(const Rect& anchor) {
  return {anchor.x, anchor.y + anchor.h + 2, kWindowTypeListWidth, kMenuRow * kWindowTypeRows};
}

std::optional<uint8_t> window_type_list_row_at(const Rect& list, float x, float y) {
  if (!list.contains(x, y)) return std::nullopt;
  return static_cast<uint8_t>(std::min<float>(std::floor((y - list.y) / kMenuRow), kWindowTypeRows - 1));
}

void window_type_list_render(const render::UiMetrics& m, float px, float py, const Rect& list,
                             render::DrawList& overlay, render::TextContext& text) {
  static const char* labels[kWindowTypeRows] = {"DOM",     "Tape",  "Chart",   "Heatmap", "Bubble DOM", "Трейдер",
                                                "Часы",    "Таймер", "Заметки", "Журнал",  "Скринер"};
  popup_frame_push(overlay, list, m, m.panel_background);
  const float r = popup_radius(m), f = m.font_size_normal;
  for (size_t j = 0; j < kWindowTypeRows; ++j) {
    const float yj = list.y + kMenuRow * static_cast<float>(j);
    if (px >= list.x && px < list.x + list.w && py >= yj && py < yj + kMenuRow)
      rounded(overlay, list.x + 1, yj, 118, 22, kHighlight, finite_or_zero(std::min(11.0f, std::max(r - 1, 0.0f))));
    if (j + 1 < kWindowTypeRows)
      overlay.rects.push_back(render::make_rect_instance(list.x + 6, yj + 21, 108, 1, render::rgba_to_linear(m.border)));
    overlay_text(text, labels[j], list.x + 10, yj + (kMenuRow - f) / 2, f, m.text_primary);
  }
}

}  // namespace korvid::ui::dock
