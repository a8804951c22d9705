/*
 * Places and draws three overlays on the chart's plot: the history edge badge, the box of a
 * running load and the go-to-date field. Each has a rectangle function that returns nothing when
 * the plot is too small, and its draw function calls that first and then pushes nothing. No state
 * is kept between calls; the load state, progress and typed text come in as arguments.
 */
#include "korvid/ui/panels/chart/history_overlays.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/panels/chart/axes.h"

namespace korvid::ui::panels::chart {

namespace {

// The lines lie inside the rectangle, so an overlay never grows beyond the area its rectangle
// function returns.
void rules(DrawList& list, const Rect& r, PackedRgba c, bool sides) {
  kit::box_push(list, r.x, r.y, r.w, 1, c);
  kit::box_push(list, r.x, r.y + r.h - 1, r.w, 1, c);
  if (!sides) return;
  kit::box_push(list, r.x, r.y, 1, r.h, c);
  kit::box_push(list, r.x + r.w - 1, r.y, 1, r.h, c);
}

}  // namespace

std::optional<Rect> history_edge_badge_rect(const Rect& p, uint8_t state, const ChartModel& m) {
  if (state == 255) return std::nullopt;
  // Except in state 1, the badge needs the view to reach the oldest bar. With 500 bars in total
  // and 100 in view, an offset of 400 shows it, and an offset of 300 reaches only 400 and hides
  // it. State 1 shows it at any position, even without bars.
  if (state != 1 && (m.total == 0 || m.bars.empty() || m.bars.size() + m.offset < m.total)) return std::nullopt;
  // The negated comparisons also turn away NaN, which a plain "less than" would let through.
  if (!std::isfinite(p.w) || !(p.h >= 120) || !(p.w >= 180)) return std::nullopt;
  const float bw = std::min(p.w - 8, 116.0f);
  if (bw < 40) return std::nullopt;
  return Rect{p.x + 4, p.y + (p.h - 20) / 2, bw, 20};
}

std::optional<Rect> history_load_box_rect(const Rect& p) {
  if (!std::isfinite(p.w) || !std::isfinite(p.h) || p.w < 200 || p.h < 50) return std::nullopt;
  // The width follows the plot up to 220: a plot 200 wide gives 192, and from 228 on it stays 220.
  const float e = std::min(p.w - 8, 220.0f);
  if (e < 80) return std::nullopt;
  // The factor 0.32 puts the box above the middle: a plot 442 high leaves 400 free, so it starts
  // 128 below the top.
  return Rect{p.x + (p.w - e) * 0.5f, p.y + (p.h - 42) * 0.32f, e, 42};
}

std::optional<Rect> goto_date_field_rect(const Rect& p) {
  if (!std::isfinite(p.w) || p.w < 180) return std::nullopt;
  const float w = std::min(p.w - 8, 190.0f);
  if (w < 80) return std::nullopt;
  return Rect{p.x + (p.w - w) / 2, p.y + 4, w, 22};
}

void draw_history_edge_badge(const Rect& plot, uint8_t state, const ChartModel& m, float font, const UiMetrics& t,
                             DrawList& list, const PanelText& text) {
  const auto r = history_edge_badge_rect(plot, state, m);
  if (!r) return;
  static constexpr std::string_view labels[5] = {"Загрузить раньше", "Загрузка…", "Загрузить раньше",
                                                 "Начало истории", "Повторить"};
  // States past the table use the first label, which keeps the index in range; 255 has already
  // returned above without a rectangle.
  const std::string_view label = state < 5 ? labels[state] : labels[0];
  kit::box_push(list, r->x, r->y, r->w, r->h, t.panel_background);
  rules(list, *r, state == 4 ? t.warning : t.border, false);
  const float s = std::max(font, 9.0f);
  const float w = measure_sans(text.measure, label, s);
  chart_text(text, label, r->x + (r->w - w) / 2, r->y + (20 - s) / 2, s,
             state == 1 || state == 3 ? t.text_secondary : t.text_primary);
}

void draw_history_load_overlay(const Rect& plot, bool running, uint8_t progress, float font, const UiMetrics& t,
                               DrawList& list, const PanelText& text, bool hover) {
  const auto r = running ? history_load_box_rect(plot) : std::nullopt;
  if (!r) return;
  // Caps the percentage, so a larger value reads as 100 and the bar cannot outgrow its track.
  const unsigned pct = std::min<unsigned>(progress, 100);
  kit::box_push(list, r->x, r->y, r->w, r->h, t.panel_background);
  rules(list, *r, t.border, true);
  // Under the pointer the stop text takes the place of the percentage; the bar below still shows
  // the progress.
  const std::string label = hover ? std::string("Остановить загрузку") : fmt::format("Загрузка истории · {} %", pct);
  const float s = std::max(font, 9.0f);
  const Rect area{r->x + 8, r->y + 4, std::max(r->w - 16, 1.0f), s + 2};
  const InkSpan ink = ink_span(text.measure, label, s);
  const float w = measure_sans(text.measure, label, s);
  const float tx = std::max(area.x + (area.w - w) / 2, area.x);
  const float ty = std::max(area.y + (area.h - (ink.bottom - ink.top)) / 2 - ink.top, area.y - ink.top);
  chart_text(text, label, tx, ty, s, t.text_primary, ClipRect{area.x, area.y, area.x + area.w, area.y + area.h});
  kit::box_push(list, area.x, r->y + 30, area.w, 4, kit::with_alpha(t.border, 120));
  // A box 220 wide has a track of 204, so 25 % fills 51 pixels. At 0 no bar is pushed.
  const float bar = static_cast<float>(pct) / 100.0f * area.w;
  if (bar > 0) kit::box_push(list, area.x, r->y + 30, bar, 4, t.accent);
}

void draw_goto_date_input(const Rect& plot, std::string_view typed, bool error, float font, const UiMetrics& t,
                          DrawList& list, const PanelText& text) {
  const auto f = goto_date_field_rect(plot);
  if (!f) return;
  // Called before the field's own texts are pushed, since those lie inside the very rectangle
  // being kept clear.
  chart_texts_keep_clear(text.context, *f);
  kit::box_push(list, f->x, f->y, f->w, f->h, t.panel_background);
  rules(list, *f, error ? t.warning : t.text_secondary, true);
  const float s = std::max(font, 9.0f);
  const float y = f->y + (22 - s) / 2;
  constexpr std::string_view prompt = "Дата (ГГГГ-ММ-ДД): ";
  const float pw = measure_sans(text.measure, prompt, s);
  chart_text(text, prompt, f->x + 6, y, s, t.text_secondary);
  chart_text(text, typed, f->x + 6 + pw, y, s, error ? t.warning : t.text_primary,
             ClipRect{f->x, f->y, f->x + f->w - 6, f->y + f->h});
  // The caret stands one pixel after the typed text, or right after the prompt when nothing is
  // typed. It is left out once it reaches the edge where the typed text is cut.
  const float cx = f->x + 6 + pw + measure_sans(text.measure, typed, s) + 1;
  if (cx < f->x + f->w - 6) kit::box_push(list, cx, f->y + 4, 1, 14, t.text_primary);
}

}  // namespace korvid::ui::panels::chart
