#include "korvid/ui/kit/hits.h"

#include <algorithm>

#include "korvid/ui/dock/popup.h"

namespace korvid::ui::kit {

std::vector<IndexedRect> indexed_rects(std::span<const Rect> rects) { return indexed_rects_from(rects, 0); }

std::vector<IndexedRect> indexed_rects_from(std::span<const Rect> rects, std::uint64_t first) {
  std::vector<IndexedRect> out;
  out.reserve(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) out.push_back({rects[i], first + i});
  return out;
}

std::vector<IndexedRect> visible_button_rects(const std::optional<Rect> (&buttons)[3]) {
  std::vector<IndexedRect> out;
  for (std::uint64_t i = 0; i < 3; ++i)
    if (buttons[i] && buttons[i]->h > 0) out.push_back({*buttons[i], i});
  return out;
}

std::optional<std::uint64_t> indexed_rect_hit(std::span<const IndexedRect> list, float x, float y) {
  for (const auto& r : list)
    if (r.rect.contains(x, y)) return r.index;
  return std::nullopt;
}

PopupPlacement popup_menu_place(const Rect& anchor, float requested_width, float height, const Rect& container) {
  const float w = std::min(requested_width, std::max(container.w - 8, 1.0f));
  return {anchor, container, dock::popup_place_in_rect(anchor.x, anchor.y, w, height, container)};
}

Rect submenu_place(const Rect& menu, float item_top, float height, const Rect& c) {
  const float w = menu.w;
  const float left = c.x + 4, right = c.x + c.w - 4, top = c.y + 4, bottom = c.y + c.h - 4;
  float x = menu.x + menu.w;
  if (x + w > right) x = menu.x - w;
  float y = item_top;
  if (y + height > bottom) y = bottom - height;
  x = std::clamp(x, left, std::max(right - w, left));
  y = std::clamp(y, top, std::max(bottom - height, top));
  return {x, y, w, height};
}

namespace {
bool inside_closed(const Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }
}  // namespace

std::optional<JournalHit> journal_hit_test(const JournalHitLayout& l, float x, float y) {
  for (std::uint8_t i = 0; i < 8; ++i)
    if (inside_closed(l.controls[i], x, y)) return JournalHit{i, 0};
  for (const auto& [r, d] : l.cells)
    if (d.has_day && inside_closed(r, x, y)) return JournalHit{8, d.day};
  return std::nullopt;
}

std::uint8_t first_run_page_hit(const FirstRunHitLayout& l, float x, float y) {
  if (l.primary.contains(x, y)) return 4;
  if (l.page >= 1 && l.back.contains(x, y)) return 3;
  if (l.footer_left.contains(x, y)) return 5;
  if (l.page >= 1) return l.page == 1 && l.extra_row && l.extra_row->contains(x, y) ? 6 : 7;
  for (std::uint8_t i = 0; i < 3; ++i)
    if (l.cards[i].contains(x, y)) return i;
  return 7;
}

std::uint8_t bubble_dom_side_column_hit(const BubbleColumnsView& l, float x, float y) {
  if (y < l.top || y >= l.body_bottom) return 255;
  const float band_top = l.top + l.header_height;
  const float band_h = std::max(l.body_bottom - band_top, 0.0f);
  if (band_h == 0) return 255;
  const bool in_band = band_top <= y && y < band_top + band_h;
  auto in_col = [&](float cx, float cw) { return in_band && x >= cx && x <= cx + cw; };
  if (l.footprint_shown && l.footprint_enabled && in_col(l.footprint_x, l.footprint_w)) return 0;
  if (l.prints_shown && in_col(l.prints_x, l.prints_w)) return 1;
  return 255;
}

}  // namespace korvid::ui::kit
