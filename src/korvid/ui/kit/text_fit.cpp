/*
 * Measures strings to cut or wrap them, and draws centred text and popup-menu rows. Cutting and
 * wrapping return new strings and leave drawing to the caller, while the centring and row
 * functions add to the text layer and draw list they are given. No state is kept here between
 * calls.
 */
#include "korvid/ui/kit/text_fit.h"

#include <cmath>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/render/icons.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::kit {

using render::text_width_cached;

namespace {
constexpr std::string_view kEllipsis = "…";
}

std::string truncate_text_to_width(TextContext& text, std::string_view s, float max_width, float font_size) {
  if (max_width >= text_width_cached(text, s, font_size)) return std::string(s);
  std::string work(s);
  while (true) {
    if (work.empty()) return std::string(kEllipsis);
    utf8::pop_back(work);
    // The cut text is measured together with its ellipsis, not as a sum of two widths. One whole
    // character goes per pass, so the loop ends at the empty text at the latest.
    std::string candidate = work;
    candidate += kEllipsis;
    if (max_width >= text_width_cached(text, candidate, font_size)) return candidate;
  }
}

std::vector<std::string> wrap_text_lines(std::string_view s, float max_width, float font_size, TextContext& text) {
  std::vector<std::string> lines;
  if (s.empty()) return lines;
  // Written as a negation so that a NaN width also takes this way out.
  if (!(max_width > 0)) {
    lines.emplace_back(s);
    return lines;
  }
  const float sw = text_width_cached(text, " ", font_size);
  std::string line;
  float lw = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    // Next word: skip white space, then take up to the next white space.
    size_t start = pos, end = pos;
    bool in_word = false;
    while (pos < s.size()) {
      size_t before = pos;
      auto c = utf8::decode(s, pos);
      if (!c) {
        pos = before + 1;  // a broken byte belongs to the word
        c = U'?';
      }
      const bool space = utf8::is_space(*c);
      if (!in_word && !space) {
        in_word = true;
        start = before;
      }
      if (in_word && space) {
        // The word stops before this space, though pos is already past it, so the next search
        // starts after the space.
        end = before;
        break;
      }
      end = pos;
    }
    // Only white space was left, so a text of nothing but spaces gives no lines.
    if (!in_word) break;
    std::string_view word = s.substr(start, end - start);
    const float ww = text_width_cached(text, word, font_size);
    if (line.empty()) {
      line = word;
      lw = ww;
    } else if (max_width >= lw + sw + ww) {
      line += ' ';
      line += word;
      // The line's width is summed from its parts, not measured again. With max_width 80 and a
      // space of 5, words of 30 and 40 make 75; a next word of 10 would make 90 and starts a new
      // line.
      lw = lw + ww + sw;
    } else {
      lines.push_back(std::move(line));
      line = word;
      lw = ww;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void draw_text_centered_in_width(float x, float w, std::string_view s, float y, float font_size, PackedRgba color,
                                 TextContext& text) {
  const float tw = text_width_cached(text, s, font_size);
  // A text wider than w starts 2 px in and runs over the right edge: w 50 and tw 60 give -5,
  // raised to 2.
  label_push(text, s, x + std::fmax((w - tw) / 2, 2.0f), y, font_size, color);
}

void draw_menu_row_kind(const UiMetrics& m, float px, float py, std::uint8_t kind, std::string_view label,
                        bool checked, const Rect& row, const MenuMetrics& mm, DrawList& list, TextContext& text) {
  const float x = row.x, y = row.y, w = row.w, h = row.h;
  if (kind == 1) {
    if (w - 2 > 0)
      list.rects.push_back(
          render::make_rect_instance(x + 1, y + (h - 1) / 2, w - 2, 1, render::rgba_to_linear(m.border)));
    return;
  }
  const bool actionable = kind == 2 || kind == 3 || kind == 4;
  if (actionable && row.contains(px, py)) {
    float u = m.corner_radius * 4 / 6;
    u = std::isfinite(u) ? std::fmin(std::fmax(u, 0.0f), 12.0f) : 0.0f;
    // The radius is also held to half the shorter side: a corner radius of 6 gives u = 4, which a
    // 200 x 22 row keeps because its limit is 11.
    const float radius = std::fmin(std::fmax(std::fmin(w - 2, h) / 2, 0.0f), u);
    list.rects.push_back(render::make_rect_instance(x + 1, y, w - 2, h,
                                                    render::rgba_to_linear(with_alpha(kMenuAccent, 0x1f)),
                                                    render::ShapeMode::RoundedBox, radius));
    const float bh = std::fmax(h - 4, 1.0f);
    const float br = std::fmin(std::fmax(std::fmin(bh, 2.0f) / 2, 0.0f), 1.0f);
    list.rects.push_back(render::make_rect_instance(x + 1, y + 2, 2, bh, render::rgba_to_linear(kMenuAccent),
                                                    render::ShapeMode::RoundedBox, br));
  }
  const PackedRgba label_color = (kind == 0 || kind == 5) ? m.text_secondary : m.text_primary;
  if (kind == 3 && checked)
    draw_icon_check(list, Rect{x + mm.pad_left, y + (h - mm.check_size) / 2, mm.check_size, mm.check_size}, m.warning);
  // The indent applies whether or not a check mark is drawn, so labels line up across rows.
  push_text_centered(text, label, x + mm.pad_left + mm.label_indent, y, h, mm.font_size, label_color);
  if (kind == 4)
    draw_icon_chevron_right(true, list,
                            Rect{x + w - mm.chevron_size, y + (h - mm.chevron_size) / 2, mm.chevron_size, mm.chevron_size},
                            m.text_secondary);
}

}  // namespace korvid::ui::kit
