#include "korvid/ui/kit/pieces.h"

#include <algorithm>
#include <cmath>

#include "korvid/util/numeric.h"

namespace korvid::ui::kit {

using render::text_width_cached;

void draw_column_header_cell(const Rect& c, std::string_view label, std::optional<PackedRgba> background,
                             std::optional<PackedRgba> text_color, Align align, float font_size,
                             PackedRgba default_text, std::optional<ClipRect> text_clip, DrawList& list,
                             TextContext& text) {
  if (background) box_push(list, c.x, c.y, c.w, c.h, *background);
  const float tw = text_width_cached(text, label, font_size);
  const float tx = align == Align::Left ? c.x + 4 : align == Align::Center ? c.x + (c.w - tw) / 2 : c.x + c.w - tw - 4;
  label_push(text, label, tx, c.y, font_size, text_color.value_or(default_text), text_clip);
}

void draw_centered_placeholder(const Rect& r, const UiMetrics& m, TextContext& text, std::string_view label) {
  const float s = m.font_size_normal;
  const float tw = text_width_cached(text, label, s);
  label_push(text, label, r.x + (r.w - tw) / 2, r.y + r.h / 2 - s / 2, s, m.text_muted);
}

void draw_no_instrument_placeholder(const Rect& r, const UiMetrics& m, TextContext& text) {
  constexpr std::string_view l1 = "Выберите инструмент";
  constexpr std::string_view l2 = "клик по шапке панели — выбор инструмента";
  const float a = m.font_size_normal, e = m.font_size_small;
  const float top = r.y + (r.h - (6 + a + e)) / 2;
  label_push(text, l1, r.x + (r.w - text_width_cached(text, l1, a)) / 2, top, a, m.text_muted);
  label_push(text, l2, r.x + (r.w - text_width_cached(text, l2, e)) / 2, top + a + 6, e, m.text_muted);
}

void draw_row_lines(float top, std::uint64_t rows, float rh, float x, float width, const UiMetrics& m,
                    DrawList& list) {
  if (!(width > 0)) return;
  const PackedRgba c = with_alpha(m.border, 80);
  for (std::uint64_t i = 0; i < rows; ++i)
    box_push(list, x, top + static_cast<float>(i + 1) * rh - 1, width, 1, c);
}

void draw_column_separators(std::span<const float> xs, float top, float height, const UiMetrics& m, DrawList& list) {
  if (!(height > 0) || xs.size() < 2) return;
  const PackedRgba c = with_alpha(m.border, 128);
  for (size_t i = 1; i < xs.size(); ++i) box_push(list, xs[i] - 0.5f, top, 1, height, c);
}

void frame_outline_push(float x, float y, float w, float h, const UiMetrics& m, DrawList& list) {
  if (w > 0) {
    box_push(list, x, y, w, 1, m.border);
    box_push(list, x, y + h - 1, w, 1, m.border);
  }
  if (h - 2 > 0) {
    box_push(list, x, y + 1, 1, h - 2, m.border);
    box_push(list, x + w - 1, y + 1, 1, h - 2, m.border);
  }
}

void draw_scrollbar_thumb(float x, float y, float length, const UiMetrics& m, DrawList& list) {
  if (!(length > 0)) return;
  rounded_box_push(list, x, y, 3, length, 1.5f, with_alpha(m.text_muted, 130));
}

void draw_vertical_scrollbar(float right_x, float top, float track, float content, float view, float offset,
                             float max_offset, const UiMetrics& m, DrawList& list) {
  if (!(track > 0) || !(content > 0) || !(view > 0) || !(content > view) || !(max_offset > 0)) return;
  const float thumb = std::clamp(view * track / content, std::fmin(track, 20.0f), track);
  const float t = top + (track - thumb) * std::clamp(offset / max_offset, 0.0f, 1.0f);
  box_push(list, right_x - 7, top, 5, track, m.panel_background);
  draw_scrollbar_thumb(right_x - 6, t, thumb, m, list);
}

void draw_list_scrollbar(float x, float width, float top, float height, float rh, std::uint64_t rows, float scroll_px,
                         const UiMetrics& m, DrawList& list) {
  if (!(height > 0) || !(rh > 0)) return;
  const auto visible = saturating_trunc<std::uint64_t>(std::floor(height / rh));
  if (visible == 0 || visible >= rows) return;
  const auto first = saturating_round<std::uint64_t>(scroll_px / rh);
  const double fraction = std::fmin(static_cast<double>(first) / static_cast<double>(rows - visible), 1.0);
  const float thumb = std::fmax(static_cast<float>(visible) * height / static_cast<float>(rows), 20.0f);
  draw_scrollbar_thumb(x + width - 5, top + (height - thumb) * static_cast<float>(fraction), thumb, m, list);
}

void draw_popup_frame(const Rect& r, const UiMetrics& m, DrawList& list) {
  const float rad = radius_five_sixths(m);
  const std::pair<float, std::uint8_t> shadows[3] = {{6, 5}, {4, 8}, {2, 12}};
  for (const auto& [dy, a] : shadows) render::rounded_rect_push(list, {r.x, r.y + dy, r.w, r.h}, rad + 1, with_alpha(0, a));
  render::rounded_rect_push(list, {r.x - 1, r.y - 1, r.w + 2, r.h + 2}, rad + 1, m.border);
  render::rounded_rect_push(list, r, rad, m.panel_background);
}

float chars_em_width(std::uint64_t chars) { return static_cast<float>(chars) * 0.60205078f + 0.15384616f; }

}  // namespace korvid::ui::kit
