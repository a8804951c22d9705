#include "korvid/ui/panels/clock/page_draw.h"

#include <algorithm>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/model/clock_timer_texts.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::panels::clock {

namespace {

using kit::with_alpha;

bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

Rect inset(const Rect& r, float d) { return {r.x + d, r.y + d, std::max(r.w - 2 * d, 1.0f), std::max(r.h - 2 * d, 1.0f)}; }

void centred_label(render::TextContext& text, std::string_view s, const Rect& r, float size, render::PackedRgba color) {
  const float w = render::text_width_cached(text, s, size);
  kit::label_push(text, s, r.x + (r.w - w) / 2, r.y + (r.h - size) / 2, size, color,
                  render::ClipRect{r.x, r.y, r.x + r.w, r.y + r.h});
}

std::string value_text(uint8_t target, uint8_t code, const settings::Settings& s) {
  if (target == kPageClock) return model::clock_timer_value_text(code, &s.clock);
  return model::clock_timer_value_text(code, &s.timer);
}

}  // namespace

void draw_stepper_glyph(const Rect& box, std::string_view glyph, const render::UiMetrics& m, float px, float py,
                        render::DrawList& list, render::TextContext& text) {
  if (inside(box, px, py)) {
    const Rect in = inset(box, 2);
    kit::rounded_box_push(list, in.x, in.y, in.w, in.h, std::min(std::min(in.w, in.h) / 2, kit::radius_four_sixths(m)),
                          with_alpha(kit::kWhite, 10));
  }
  centred_label(text, glyph, box, m.font_size_normal, m.text_primary);
}

void clock_timer_settings_render(uint8_t target, const settings::Settings& s, const Rect& page,
                                 const render::UiMetrics& m, float px, float py, render::DrawList& list,
                                 render::TextContext& text) {
  render::draw_panel_background(list, page, m);
  const ClockTimerPageRects r = clock_timer_page_rects(page);
  const uint8_t cm = static_cast<uint8_t>(s.clock.mode), tmode = static_cast<uint8_t>(s.timer.mode);
  const auto rows = clock_timer_settings_rows(target, cm, tmode);
  const float fs = m.font_size_normal;
  const float r5 = kit::radius_five_sixths(m), r4 = kit::radius_four_sixths(m);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ClockTimerRow& row = rows[i];
    const RowRects rr = clock_timer_row_rects(r, i);
    const float S = rr.right, R = rr.top;
    kit::label_push(text, clock_timer_row_label(target, row), rr.left, R + (32 - fs) / 2, fs, m.text_secondary,
                    render::ClipRect{rr.left, R, S, R + 32});
    switch (row.kind) {
      case RowKind::Toggle: {
        const bool on = row.first == 11 ? s.clock.show_seconds : s.clock.show_date;
        kit::draw_labelled_toggle(kit::CheckItem{"", on}, S - 14, R + 9, m, px, py, list, text);
        break;
      }
      case RowKind::Stepper: {
        render::rounded_rect_push_inner_border(list, Rect{S - 128, R + 5, 128, 22}, r5, with_alpha(m.control_fill, 140),
                                               m.border);
        kit::draw_list_push_rect(list, Rect{S - 102, R + 8, 1, 16}, with_alpha(m.border, 160));
        kit::draw_list_push_rect(list, Rect{S - 22, R + 8, 1, 16}, with_alpha(m.border, 160));
        draw_stepper_glyph(rr.minus, "−", m, px, py, list, text);
        draw_stepper_glyph(rr.plus, "+", m, px, py, list, text);
        const std::string v = value_text(target, row.first, s);
        const float w = render::text_width_cached(text, v, fs);
        kit::label_push(text, v, S - 102 + (76 - w) / 2, R + 5 + (22 - fs) / 2, fs, m.text_primary);
        break;
      }
      case RowKind::Button:
        kit::draw_chip_button(rr.chip, value_text(target, row.first, s), fs, true, inside(rr.chip, px, py), m, list,
                              text, m.accent);
        break;
      case RowKind::Choice: {
        render::rounded_rect_push_inner_border(list, Rect{S - 172, R + 5, 172, 22}, r5, with_alpha(m.control_fill, 128),
                                               m.border);
        const auto [a, b] = clock_timer_choice_labels(row.first);
        const std::pair<Rect, std::string_view> segs[] = {{rr.seg1, a}, {rr.seg2, b}};
        for (size_t k = 0; k < 2; ++k) {
          const auto& [seg, label] = segs[k];
          const Rect in = inset(seg, 2);
          const float rad = std::min(std::min(in.w, in.h) / 2, r4);
          if (clock_timer_choice_active(k == 0 ? row.first : row.second, s)) {
            render::rounded_rect_push(list, in, rad, m.accent);
            centred_label(text, label, in, fs, render::PackedRgba{11} | render::PackedRgba{14} << 8 |
                                                   render::PackedRgba{19} << 16 | render::PackedRgba{255} << 24);
          } else {
            if (inside(in, px, py)) render::rounded_rect_push(list, in, rad, with_alpha(kit::kWhite, 10));
            centred_label(text, label, in, fs, inside(seg, px, py) ? m.text_primary : m.text_secondary);
          }
        }
        break;
      }
    }
  }
  if (const std::string_view hint = clock_timer_hint(target, tmode); !hint.empty())
    kit::label_push(text, hint, page.x + 10, page.y + 10 + 32.0f * static_cast<float>(rows.size()) +
                                                 (32 - m.font_size_small) / 2,
                    m.font_size_small, m.text_muted);
  kit::draw_list_push_rect(list, r.footer, m.panel_background);
  kit::draw_list_push_rect(list, Rect{page.x + 1, r.footer.y, std::max(page.w - 2, 1.0f), 1}, m.border);
  kit::draw_themed_button(list, text, r.close, "Закрыть", kit::ButtonStyle::Primary, m, px, py);
}

}  // namespace korvid::ui::panels::clock
