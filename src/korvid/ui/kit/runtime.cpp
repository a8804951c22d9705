/*
 * Keeps per-panel and per-window view records in the maps of one dock state that the caller passes
 * in. Writers create or replace entries: both notice setters go through `panel_runtime_mut`, so a
 * notice can be a panel's first record. The lookups take the tables as const and answer a missing
 * id with null, none or computed metrics.
 */
#include "korvid/ui/kit/runtime.h"

#include <chrono>
#include <cmath>

namespace korvid::ui::kit {

// A fresh entry needs no clock: the journal's month lives in the journal room's view.
PanelRuntime& panel_runtime_mut(PanelViewTables& t, std::uint64_t panel, const Clock&) {
  // `try_emplace` leaves an existing runtime as it is, so repeated calls keep its state.
  return t.runtime.try_emplace(panel).first->second;
}

const PanelRuntime* panel_runtime_get(const PanelViewTables& t, std::uint64_t panel) {
  if (t.runtime.empty()) return nullptr;
  auto it = t.runtime.find(panel);
  return it == t.runtime.end() ? nullptr : &it->second;
}

PanelLayoutMetrics panel_row_metrics_at(float h) {
  // The negated test also catches NaN, which `h <= 0` would let through. For h = 36 the unit is 2:
  // fonts 26 and 22, header band 36, paddings 12 and 8.
  if (!(std::isfinite(h) && h > 0)) h = 18;
  const float u = h / 18;
  return {13 * u, 11 * u, h, 18 * u, 6 * u, 4 * u, u};
}

PanelLayoutMetrics panel_row_metrics(const PanelViewTables& t, std::uint64_t panel, float h) {
  // A record wins over `h`, even when the two differ.
  if (auto it = t.layouts.find(panel); it != t.layouts.end()) return it->second.metrics;
  return panel_row_metrics_at(h);
}

void panel_layout_cache_put(PanelViewTables& t, std::uint64_t panel, const render::Rect& content,
                            const PanelLayoutMetrics& m) {
  t.layouts.insert_or_assign(panel, PanelLayoutRecord{content, m});
}

void row_hover_update(PanelViewTables& t, std::uint64_t panel, std::uint64_t hovered, bool flag, std::uint64_t n,
                      const Clock& clock) {
  const Instant now = clock.now();
  dock::RowHoverTable& rows = t.row_hover[panel];
  for (std::uint64_t i = 0; i < n; ++i) {
    const float target = flag && hovered == i ? 1.0f : 0.0f;
    auto [it, fresh] = rows.try_emplace(i, dock::RowHover{target == 1.0f ? now : Instant{}, target});
    // When the hover moves from row 2 to row 3, both are stamped now and the others keep their
    // stamps. Entries at `n` and above stay untouched.
    if (!fresh && it->second.target != target) it->second = dock::RowHover{now, target};
  }
}

void window_hover_panel_set(PanelViewTables& t, std::uint64_t os_window, std::optional<std::uint64_t> panel) {
  if (panel)
    t.hovered_panel.insert_or_assign(os_window, *panel);
  else
    t.hovered_panel.erase(os_window);
}

std::optional<std::uint64_t> window_hover_panel(const PanelViewTables& t, std::uint64_t os_window) {
  auto it = t.hovered_panel.find(os_window);
  if (it == t.hovered_panel.end()) return std::nullopt;
  return it->second;
}

void panel_notice_put(PanelViewTables& t, std::uint64_t panel, std::string text, const Clock& clock) {
  PanelRuntime& r = panel_runtime_mut(t, panel, clock);
  r.notice = std::move(text);
  r.notice_info = true;
}

void panel_notice_set_flagged(PanelViewTables& t, std::uint64_t panel, std::string_view text, bool info,
                              const Clock& clock) {
  PanelRuntime& r = panel_runtime_mut(t, panel, clock);
  r.notice.assign(text);
  r.notice_info = info;
}

void panel_notice_set(PanelViewTables& t, std::uint64_t panel, std::string_view text, const Clock& clock) {
  panel_notice_set_flagged(t, panel, text, false, clock);
}

}  // namespace korvid::ui::kit
