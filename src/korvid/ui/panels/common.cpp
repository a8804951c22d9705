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

render::TextRun text_run_of(std::string_view text, float x, float y, const TextStyle& style) {
  render::TextRun run;
  run.text = std::string(text);
  run.x = x;
  run.y = y;
  run.size = style.size;
  run.color = style.color;
  run.monospace = style.mono;
  run.bold = style.bold;
  run.clip = style.clip;
  return run;
}

void queue_text(TextQueues& q, std::string_view text, float x, float y, const TextStyle& style) {
  if (text.empty()) return;
  q.main.push_back(text_run_of(text, x, y, style));
}

bool draw_list_placeholder(PanelText text, const Rect& r, bool no_symbol, bool no_rows, const UiMetrics& theme) {
  if (no_symbol) {
    kit::draw_no_instrument_placeholder(r, theme, text.context);
  } else if (no_rows) {
    kit::draw_centered_placeholder(r, theme, text.context, kLoadingText);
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

}  // namespace korvid::ui::panels
