#include "korvid/ui/kit/panel_text.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "korvid/ui/render/text/ink.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::kit {

using render::text_width_cached;

namespace {
constexpr std::string_view kEllipsis = "…";
std::atomic<uint8_t> g_caret_blink{0};
}  // namespace

void draw_list_push_rect(DrawList& list, const Rect& r, PackedRgba color) { box_push(list, r.x, r.y, r.w, r.h, color); }

void push_text_clipped(TextContext& text, std::string_view s, float x, float y, float clip_width, float size,
                       PackedRgba color) {
  if (s.empty() || !(clip_width > 1)) return;
  label_push(text, s, x, y, size, color, ClipRect{x, y - 1, x + clip_width, y + size + 2});
}

std::string text_cut_with_ellipsis(TextContext& text, std::string_view s, float max_width, float size) {
  const float limit = max_width - 6;
  std::string prefix(s);
  while (!prefix.empty() && text_width_cached(text, prefix, size) > limit) utf8::pop_back(prefix);
  if (prefix.size() < s.size()) prefix += kEllipsis;
  return prefix;
}

void push_text_ellipsized(TextContext& text, std::string_view s, float x, float y, float max_width, float size,
                          PackedRgba color) {
  if (!(max_width > 0)) return;
  label_push(text, text_cut_with_ellipsis(text, s, max_width, size), x, y, size, color);
}

void draw_text_fit(TextContext& text, std::string_view s, float x, float top, float height, float max_width,
                   float size, PackedRgba color) {
  if (!(max_width > 0)) return;
  float t = 0, b = 0;
  if (auto ink = render::text_ink_bounds_cached(text, s, size, 0)) {
    t = ink->top;
    b = ink->bottom;
  }
  const float y = std::max((height - std::max(b - t, 0.0f)) / 2 + top - t, top - t);
  if (text_width_cached(text, s, size) <= max_width) return label_push(text, s, x, y, size, color);
  label_push(text, text_cut_with_ellipsis(text, s, max_width, size), x, y, size, color);
}

bool caret_shown_at(int64_t unix_ms) { return unix_ms < 0 || (unix_ms / 530) % 2 == 0; }
void caret_blink_mark() { g_caret_blink.store(1, std::memory_order_relaxed); }
bool caret_blink_take() { return g_caret_blink.exchange(0, std::memory_order_relaxed) != 0; }

void draw_entry_field(const Rect& r, std::string_view s, bool focused, float size, const UiMetrics& m,
                      int64_t unix_ms, DrawList& list, TextContext& text, std::string_view placeholder,
                      bool selected, bool refused) {
  draw_list_push_rect(list, r, with_alpha(m.accent, 140));
  const PackedRgba frame = refused ? m.disconnected : focused ? m.warning : m.border;
  draw_list_push_rect(list, {r.x, r.y, r.w, 1}, frame);
  draw_list_push_rect(list, {r.x, r.y + r.h - 1, r.w, 1}, frame);
  draw_list_push_rect(list, {r.x, r.y, 1, r.h}, frame);
  draw_list_push_rect(list, {r.x + r.w - 1, r.y, 1, r.h}, frame);
  float il = 0, ir = 0;
  if (auto ink = render::text_ink_bounds_cached(text, s, size, 0)) {
    il = ink->left;
    ir = ink->right;
  }
  if (selected && !s.empty())
    draw_list_push_rect(list, {r.x + 3 + il, r.y + 3, std::max(ir - il, 0.0f) + 2, std::max(r.h - 6, 1.0f)},
                        with_alpha(m.accent, 0x66));
  if (focused) {
    caret_blink_mark();
    if (caret_shown_at(unix_ms))
      draw_list_push_rect(list, {r.x + 4 + il + std::max(ir - il, 0.0f) + 1, r.y + 4, 1, std::max(r.h - 8, 1.0f)},
                          m.accent);
  }
  if (!s.empty()) {
    render::push_text_ink_centered(text, s, r.x + 4, r, size, 0, m.text_primary);
  } else if (!placeholder.empty()) {
    render::push_text_ink_centered(text, placeholder, r.x + 4, r, size, 0, m.text_muted);
  }
}

}  // namespace korvid::ui::kit
