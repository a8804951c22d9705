#include "korvid/ui/kit/runtime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace korvid::ui::kit {

PanelRuntime panel_runtime_fresh(SystemTime now) {
  PanelRuntime r;
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  if (t >= 0 && gmtime_r(&t, &tm) != nullptr) {
    r.calendar_year = tm.tm_year + 1900;
    r.calendar_month = static_cast<std::uint32_t>(tm.tm_mon + 1);
  }
  return r;
}

PanelRuntime& panel_runtime_mut(PanelViewTables& t, std::uint64_t panel, const Clock& clock) {
  auto it = t.runtime.find(panel);
  if (it == t.runtime.end()) it = t.runtime.emplace(panel, panel_runtime_fresh(clock.system_now())).first;
  return it->second;
}

const PanelRuntime* panel_runtime_get(const PanelViewTables& t, std::uint64_t panel) {
  if (t.runtime.empty()) return nullptr;
  auto it = t.runtime.find(panel);
  return it == t.runtime.end() ? nullptr : &it->second;
}

PanelRuntime& panel_runtime_clear_transient(PanelViewTables& t, std::uint64_t panel, const Clock& clock) {
  PanelRuntime& r = panel_runtime_mut(t, panel, clock);
  r.view_moved = false;
  r.view_moved_at.reset();
  r.ladder_scroll = 0.0f;
  r.ladder_anchor.reset();
  return r;
}

PanelRuntime& panel_runtime_set_scroll(PanelViewTables& t, std::uint64_t panel, float px, const Clock& clock) {
  PanelRuntime& r = panel_runtime_mut(t, panel, clock);
  r.ladder_scroll = px;
  return r;
}

std::optional<std::int64_t> panel_runtime_anchor(const PanelViewTables& t, std::uint64_t panel) {
  const PanelRuntime* r = panel_runtime_get(t, panel);
  return r ? r->ladder_anchor : std::nullopt;
}

PanelRuntime& panel_runtime_set_anchor(PanelViewTables& t, std::uint64_t panel, std::int64_t row,
                                       const Clock& clock) {
  PanelRuntime& r = panel_runtime_mut(t, panel, clock);
  r.ladder_anchor = row;
  return r;
}

Instant panel_runtime_mark_scrolled(PanelViewTables& t, std::uint64_t panel, const Clock& clock) {
  PanelRuntime& r = panel_runtime_mut(t, panel, clock);
  const Instant now = clock.now();
  r.view_moved = true;
  r.view_moved_at = now;
  return now;
}

bool panel_runtime_take_due(PanelViewTables& t, std::uint64_t panel, std::uint64_t seconds, std::uint32_t nanos,
                            const Clock& clock) {
  if (t.runtime.empty()) return false;
  auto it = t.runtime.find(panel);
  if (it == t.runtime.end()) return false;
  PanelRuntime& r = it->second;
  if (!r.view_moved || !r.view_moved_at) return false;
  const Instant now = clock.now();
  const auto elapsed = now > *r.view_moved_at ? now - *r.view_moved_at : Instant::duration::zero();
  // Compared as (whole seconds, nanoseconds) so a delay of any size cannot overflow.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto es = static_cast<std::uint64_t>(whole.count());
  const auto ens = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole).count());
  if (es < seconds || (es == seconds && ens < nanos)) return false;
  r.view_moved = false;
  r.view_moved_at.reset();
  return true;
}

std::optional<std::uint64_t> recenter_due_next(RuntimeTableIt& pos, RuntimeTableIt end,
                                               const std::unordered_set<std::uint64_t>& skip, std::uint64_t delay_sec,
                                               Instant now) {
  // No delay: never due. A delay past what the clock can add is never due either.
  const auto max_sec = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(Instant::duration::max()).count());
  if (delay_sec == 0 || delay_sec >= max_sec) {
    pos = end;
    return std::nullopt;
  }
  const auto delay = std::chrono::seconds(delay_sec);
  for (; pos != end; ++pos) {
    const auto& [id, r] = *pos;
    if (!r.view_moved || !r.view_moved_at || skip.count(id)) continue;
    if (*r.view_moved_at <= now && now - *r.view_moved_at >= delay) return (pos++)->first;
  }
  return std::nullopt;
}

std::vector<std::uint64_t> recenter_due_panels(const PanelViewTables& t, const std::unordered_set<std::uint64_t>& skip,
                                               std::uint64_t delay_sec, Instant now) {
  std::vector<std::uint64_t> due;
  auto pos = t.runtime.cbegin();
  while (auto id = recenter_due_next(pos, t.runtime.cend(), skip, delay_sec, now)) due.push_back(*id);
  return due;
}

PanelLayoutMetrics panel_row_metrics_at(float h) {
  if (!(std::isfinite(h) && h > 0)) h = 18;
  const float u = h / 18;
  return {13 * u, 11 * u, h, 18 * u, 6 * u, 4 * u, u};
}

PanelLayoutMetrics panel_row_metrics(const PanelViewTables& t, std::uint64_t panel, float h) {
  if (auto it = t.layouts.find(panel); it != t.layouts.end()) return it->second.metrics;
  return panel_row_metrics_at(h);
}

void panel_layout_cache_put(PanelViewTables& t, std::uint64_t panel, const render::Rect& content,
                            const PanelLayoutMetrics& m) {
  t.layouts.insert_or_assign(panel, PanelLayoutRecord{content, m});
}

void row_hover_update(PanelViewTables& t, std::uint64_t panel, std::uint64_t hovered, bool flag, std::uint64_t n,
                      const Clock& clock) {
  row_hover_mark(t, panel, flag ? std::optional<std::uint64_t>(hovered) : std::nullopt, n, clock.now());
}

void row_hover_mark(PanelViewTables& t, std::uint64_t panel, std::optional<std::uint64_t> hovered, std::uint64_t n,
                    Instant now) {
  dock::RowHoverTable& rows = t.row_hover[panel];
  for (std::uint64_t i = 0; i < n; ++i) {
    const float target = hovered == i ? 1.0f : 0.0f;
    auto [it, fresh] = rows.try_emplace(i, dock::RowHover{target == 1.0f ? now : Instant{}, target});
    if (!fresh && it->second.target != target) it->second = dock::RowHover{now, target};
  }
}

std::optional<float> row_hover_value(const PanelViewTables& t, std::uint64_t panel, std::uint64_t row) {
  auto it = t.row_hover.find(panel);
  if (it == t.row_hover.end()) return std::nullopt;
  auto r = it->second.find(row);
  if (r == it->second.end()) return std::nullopt;
  return r->second.target;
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
