#include <fmt/format.h>

#include "korvid/ui/dialogs/first_run/wizard.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::ui::dialogs::first_run {
namespace {

using render::PackedRgba;

void text_at(render::TextContext& text, std::string_view s, float x, float y, float size, PackedRgba c) {
  render::text_queue_push_clipped(text, s, x, y, size, c);
}

void overlay_text(render::TextContext& text, std::string_view s, float x, float y, float size, PackedRgba c) {
  render::TextQueues q;
  render::text_queue_push_clipped(q, s, x, y, size, c);
  for (auto& run : q.main) render::text_queue_push_overlay(text, std::move(run));
}

bool holds(const render::DrawList& list, const Rect& r) {
  if (!list.clip) return true;
  const auto& c = *list.clip;
  return r.x >= c.x0 - 0.5f && r.y >= c.y0 - 0.5f && r.x + r.w <= c.x1 + 0.5f && r.y + r.h <= c.y1 + 0.5f;
}

}  // namespace

void wizard_render(const WizardLayout& l, uint8_t source, const render::UiMetrics& m, float px, float py,
                   render::DrawList& list, render::TextContext& text) {
  const float f = std::max(m.font_size_small, 1.0f);
  const Rect area{l.skip.x - 10, l.title.y - 24, l.forward.x + 100 - (l.skip.x - 10), l.forward.y + 30 - (l.title.y - 24)};
  render::draw_panel_background(list, area, m);
  text_at(text, l.texts.title, l.title.x, l.title.y + (28 - (f + 5)) / 2, f + 5, m.text_primary);
  const std::string counter = fmt::format("Шаг {} из 3", l.page + 1);
  const float cw = render::text_width_cached(text, counter, f);
  text_at(text, counter, l.title.x + l.title.w - cw, l.title.y + (28 - f) / 2 + 2, f, m.text_muted);
  if (l.page == 0) {
    text_at(text, l.texts.subtitle, l.subtitle.x, l.subtitle.y + 2, f + 1, m.text_secondary);
    for (uint8_t k = 0; k < 3; ++k) {
      const Rect& c = l.cards[k];
      const bool selected = source == k, hovered = c.contains(px, py);
      render::rounded_rect_push_outer_border(list, c.x, c.y, c.w, c.h, std::min(12.0f, m.corner_radius),
                                             selected ? m.background : m.panel_background,
                                             selected || hovered ? m.warning : m.border);
      const Rect outer{c.x + 25 - 7, c.y + c.h / 2 - 7, 14, 14}, inner{c.x + 25 - 4, c.y + c.h / 2 - 4, 8, 8};
      if (holds(list, outer)) render::ellipse_push(list, outer, selected ? m.warning : m.border);
      if (holds(list, inner)) render::ellipse_push(list, inner, m.background);
      text_at(text, kCards[k].label, c.x + 32, c.y + 16, f + 2, m.text_primary);
      text_at(text, kCards[k].description, c.x + 32, c.y + 40, f, m.text_secondary);
    }
  } else {
    for (size_t i = 0; i < l.rows.size() && i < l.texts.lines.size(); ++i)
      text_at(text, l.texts.lines[i], l.rows[i].x, l.rows[i].y + 3, f + 1, m.text_secondary);
    if (l.connections)
      kit::draw_themed_button(list, text, *l.connections, "Открыть «Подключения»…", kit::ButtonStyle::Flat, m, px, py);
  }
  kit::draw_themed_button(list, text, l.skip, "Пропустить", kit::ButtonStyle::Flat, m, px, py);
  if (l.back) kit::draw_themed_button(list, text, *l.back, "Назад", kit::ButtonStyle::Flat, m, px, py);
  kit::draw_themed_button(list, text, l.forward, l.texts.forward, kit::ButtonStyle::Primary, m, px, py);
}

void draw_tour_overlay(const TourShown& t, const render::UiMetrics& m, float px, float py, render::DrawList& ov,
                       render::TextContext& text) {
  const TourCallout& o = t.overlay;
  const float g = std::max(m.font_size_small, 1.0f) + 1;
  constexpr PackedRgba kDim = 0xAF0A0808u;  // sRGB (8, 8, 10) at alpha 175
  for (const Rect& d : {o.dim_above, o.dim_below, o.dim_left, o.dim_right})
    if (d.w > 0 && d.h > 0) kit::box_push(ov, d.x, d.y, d.w, d.h, kDim);
  const Rect& T = o.highlight;
  kit::box_push(ov, T.x, T.y, T.w, 2, m.warning);
  kit::box_push(ov, T.x, T.y + T.h - 2, T.w, 2, m.warning);
  kit::box_push(ov, T.x, T.y, 2, T.h, m.warning);
  kit::box_push(ov, T.x + T.w - 2, T.y, 2, T.h, m.warning);
  const Rect& b = o.card;
  kit::box_push(ov, b.x, b.y, b.w, b.h, m.panel_background);
  render::rect_outline_push_rgba8(b, m.border, ov);
  overlay_text(text, t.step.texts[0], o.title.x, o.title.y, g + 2, m.text_primary);
  const std::string counter = fmt::format("{} / {}", t.index + 1, t.count);
  const float cw = render::text_width_cached(text, counter, g);
  overlay_text(text, counter, o.title_again.x + o.title_again.w - cw, o.title_again.y + 2, g, m.text_muted);
  for (size_t i = 0; i < 2 && i < o.body_lines.size(); ++i)
    overlay_text(text, t.step.texts[i + 1], o.body_lines[i].x, o.body_lines[i].y, g, m.text_secondary);
  auto button = [&](const Rect& r, std::string_view label, bool primary) {
    const PackedRgba fill = primary ? m.warning : r.contains(px, py) ? m.border : m.panel_background;
    kit::box_push(ov, r.x, r.y, r.w, r.h, fill);
    render::rect_outline_push_rgba8(r, m.border, ov);
    const float w = render::text_width_cached(text, label, g);
    overlay_text(text, label, r.x + (r.w - w) / 2, r.y + (r.h - g) / 2, g, primary ? 0xFF141414u : m.text_primary);
  };
  button(o.forward, tour_forward_label(t), true);
  button(o.back, kTourSkipLabel, false);
}

}  // namespace korvid::ui::dialogs::first_run
