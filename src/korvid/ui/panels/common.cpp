#include "korvid/ui/panels/common.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::panels {

size_t utf8_chars(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

float measure_sans(const TextMeasure& m, std::string_view text, float size) {
  return m.sans_width ? m.sans_width(text, size) : fixed_text_width(text, size);
}

float measure_mono(const TextMeasure& m, std::string_view text, float size) {
  return m.mono_width ? m.mono_width(text, size) : fixed_text_width(text, size);
}

InkSpan ink_span(const TextMeasure& m, std::string_view text, float size) {
  if (m.ink) {
    if (auto s = m.ink(text, size)) return *s;
  }
  // Digits of the monospace face: cap height 1493 / 2048 em above a baseline that the layout
  // puts 0.946 em below the line top.
  return InkSpan{0.217f * size, 0.946f * size};
}

void queue_text(TextQueues& q, std::string_view text, float x, float y, const TextStyle& style) {
  if (text.empty()) return;
  render::TextRun run;
  run.text = std::string(text);
  run.x = x;
  run.y = y;
  run.size = style.size;
  run.color = style.color;
  run.monospace = style.mono;
  run.bold = style.bold;
  run.clip = style.clip;
  q.main.push_back(std::move(run));
}

ClipRect horizontal_clip(float x0, float x1) { return ClipRect{x0, -1e9f, x1, 1e9f}; }

void draw_column_header_cell(DrawList& list, TextQueues& q, const Rect& cell, std::string_view title,
                             std::optional<PackedRgba> fill, std::optional<PackedRgba> text_color,
                             settings::TextAlign align, float size, PackedRgba default_color,
                             std::optional<std::pair<float, float>> clip_x) {
  float x0 = cell.x, x1 = cell.x + cell.w;
  if (clip_x) {
    x0 = std::max(x0, clip_x->first);
    x1 = std::min(x1, clip_x->second);
  }
  if (!(x1 > x0)) return;
  if (fill) fill_clipped(list, x0, cell.y, x1 - x0, cell.h, *fill);
  const float tw = fixed_text_width(title, size);
  float x = cell.x + 4.0f;
  if (align == settings::TextAlign::Center) x = cell.x + (cell.w - tw) / 2;
  if (align == settings::TextAlign::Right) x = cell.x + cell.w - tw - 4.0f;
  // The line of the text layer is 1.2 em; centring it centres the digits closely enough.
  const float y = cell.y + (cell.h - size * 1.2f) / 2;
  queue_text(q, title, x, y,
             TextStyle{size, text_color.value_or(default_color), true, false, ClipRect{x0, cell.y, x1, cell.y + cell.h}});
}

void draw_centered_placeholder(PanelText text, const Rect& r, std::string_view message, const UiMetrics& theme) {
  const float size = theme.font_size_normal;
  const float w = measure_sans(text.measure, message, size);
  queue_text(text.queues, message, r.x + (r.w - w) / 2, r.y + (r.h - size * 1.2f) / 2,
             TextStyle{size, theme.text_muted, false, false, ClipRect{r.x, r.y, r.x + r.w, r.y + r.h}});
}

bool draw_list_placeholder(PanelText text, const Rect& r, bool no_symbol, bool no_rows, const UiMetrics& theme) {
  if (no_symbol) {
    draw_no_instrument_placeholder(text, r, theme);
  } else if (no_rows) {
    draw_centered_placeholder(text, r, kLoadingText, theme);
  }
  return no_symbol || no_rows;
}

settings::PanelStyle zoomed_style(settings::PanelStyle st, float zoom) {
  const float z = std::isfinite(zoom) ? std::clamp(zoom, 0.5f, 2.0f) : 1.0f;
  if (std::fabs(z - 1.0f) >= 0.0001f) {
    st.font_size_normal = std::max(st.font_size_normal * z, 7.0f);
    st.font_size_small = std::max(st.font_size_small * z, 6.0f);
    st.row_height = std::max(std::max(st.row_height * z, 9.0f), st.font_size_normal + 3.0f);
  }
  return st;
}

void draw_no_instrument_placeholder(PanelText text, const Rect& r, const UiMetrics& theme) {
  constexpr std::string_view title = "Выберите инструмент";
  constexpr std::string_view hint = "клик по шапке панели — выбор инструмента";
  const float size = theme.font_size_normal;
  const float small = theme.font_size_small;
  const float line = size * 1.2f;
  const float top = r.y + (r.h - line - small * 1.2f - 4.0f) / 2;
  const ClipRect clip{r.x, r.y, r.x + r.w, r.y + r.h};
  queue_text(text.queues, title, r.x + (r.w - measure_sans(text.measure, title, size)) / 2, top,
             TextStyle{size, theme.text_primary, false, false, clip});
  queue_text(text.queues, hint, r.x + (r.w - measure_sans(text.measure, hint, small)) / 2, top + line + 4.0f,
             TextStyle{small, theme.text_muted, false, false, clip});
}

}  // namespace korvid::ui::panels
