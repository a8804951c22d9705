/*
 * Places the timer's parts, draws them and reports them as named rectangles. Drawing and reporting
 * both take their rectangles from timer_panel_layout and both give up below 40 px in either
 * direction, so the reported areas match what is on screen. Texts go to the text queues and boxes
 * to the draw list. In candle mode only the texts remain.
 */
#include "korvid/ui/panels/timer/draw.h"

#include <algorithm>
#include <cmath>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/layout.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::panels::timer {

namespace {

render::PackedRgba tone(Tone t, const render::UiMetrics& m) {
  switch (t) {
    case Tone::Primary: return m.text_primary;
    case Tone::Secondary: return m.text_secondary;
    case Tone::Muted: return m.text_muted;
    case Tone::Warn: return m.warning;
    case Tone::Alarm: return m.disconnected;
    case Tone::Ok: return m.connected;
  }
  return m.text_primary;
}

// The right and bottom edges are outside, so a point on the border of two touching rectangles
// belongs to one of them.
bool in(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

void bar_box(render::DrawList& list, const Rect& r, float corner, render::PackedRgba c) {
  // The radius never exceeds 2 px or half the shorter side, so a very short fill stays a valid
  // rounded box.
  const float radius = std::min(std::min(r.w, r.h) / 2, std::min(std::clamp(corner / 2, 0.0f, 12.0f), 2.0f));
  kit::rounded_box_push(list, r.x, r.y, r.w, r.h, radius, c);
}

}  // namespace

// For 200 by 120 at the origin the padding is 8, the text takes y 8 to 72, the bar 76 to 80 and
// the buttons 88 to 112. Buttons of the full 84 px start at x 13 and 103. The floors of 1 px keep
// sizes positive in tiny panels.
TimerLayout timer_panel_layout(const Rect& c, bool candle) {
  TimerLayout l;
  const float pad = std::min({c.w * 0.25f, 8.0f, c.h * 0.25f});
  const float iw = std::max(c.w - 2 * pad, 1.0f);
  if (candle) {
    l.text = {c.x + pad, c.y + pad, iw, std::max(c.h - 2 * pad, 1.0f)};
    // Zero-sized rectangles contain no point, so a hit test on them fails.
    l.bar = l.first = l.second = {c.x + pad, c.y + pad, 0, 0};
    return l;
  }
  kit::FlexRow row{{kit::FlexItem::share(1), kit::FlexItem::share(1)}, 6};
  const auto shares = kit::flex_row_layout(row, iw, 13);
  const float bw = shares.empty() ? 84 : std::clamp(shares[0].second, 1.0f, 84.0f);
  const float by = c.y + c.h - pad - 24;
  const float th = std::max(by - 8 - c.y - 2 * pad, 1.0f);
  l.text = {c.x + pad, c.y + pad, iw, th};
  l.bar = {c.x + pad, c.y + pad + th + 4, iw, 4};
  // Centres the pair, but never starts left of the padding.
  const float bx = c.x + std::max((c.w - 2 * bw - 6) / 2, pad);
  l.first = {bx, by, bw, 24};
  l.second = {bx + bw + 6, by, bw, 24};
  return l;
}

void timer_panel_render(const TimerShown& s, const Rect& c, const render::UiMetrics& m, float px, float py,
                        render::DrawList& list, render::TextContext& text) {
  if (c.w < 40 || c.h < 40) return;
  const TimerLayout l = timer_panel_layout(c, s.candle);
  const float avail = l.text.h - (s.subtitle ? 1.2f * m.font_size_small : 0.0f);
  // The height sets the starting size, at 1.2 line heights per line; the loop then takes off 1 px
  // at a time until the width fits. It stops at 10 or just below, where a long text may still be
  // too wide.
  float size = std::clamp(avail / 1.2f, 10.0f, 64.0f);
  while (size > 10 && render::mono_text_width_cached(text, s.text, size) > l.text.w) size -= 1;
  std::vector<render::InkTextLine> lines = {{s.text, size, 1}};
  if (s.subtitle) lines.push_back({*s.subtitle, m.font_size_small, 0});
  auto runs = render::align_text_baselines(text, l.text, lines);
  // Run 0 is the countdown, the one after it the subtitle, in the order the lines were given.
  for (size_t i = 0; i < runs.size(); ++i) {
    runs[i].color = i == 0 ? tone(s.text_tone, m) : tone(s.subtitle_tone, m);
    text.queues.main.push_back(std::move(runs[i]));
  }
  if (s.candle) return;
  if (l.bar.w >= 2) {
    bar_box(list, l.bar, m.corner_radius, m.border);
    const float fw = l.bar.w * static_cast<float>(s.bar);
    // The fill is pushed after the track so that it lies over it.
    if (fw > 0) bar_box(list, {l.bar.x, l.bar.y, fw, l.bar.h}, m.corner_radius, tone(s.bar_tone, m));
  }
  const float n = std::isfinite(m.font_size_normal) && m.font_size_normal > 0 ? m.font_size_normal : 13.0f;
  // The label shrinks with the button: at a normal size of 13, a 42 px button gives 6.5, which is
  // raised to 7.
  const float fs = std::clamp(n * l.first.w / 84, std::min(n, 7.0f), 2 * n);
  kit::draw_chip_button(l.first, s.first, fs, true, in(l.first, px, py), m, list, text, tone(s.first_tone, m));
  kit::draw_chip_button(l.second, "Сброс", fs, true, in(l.second, px, py), m, list, text);
}

std::vector<std::pair<std::string, Rect>> timer_nodes(const TimerShown& s, const Rect& c) {
  std::vector<std::pair<std::string, Rect>> out;
  if (c.w < 40 || c.h < 40) return out;
  const TimerLayout l = timer_panel_layout(c, s.candle);
  out.emplace_back(s.subtitle ? s.text + " " + *s.subtitle : s.text, l.text);
  if (!s.candle) {
    out.emplace_back(s.first, l.first);
    out.emplace_back("Сброс", l.second);
  }
  return out;
}

}  // namespace korvid::ui::panels::timer
