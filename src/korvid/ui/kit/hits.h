// Hit lists and fixed-order hit tests of dialogs and screens whose layouts other code builds,
// and the opening and submenu placement of popup menus. Every test answers the first match in
// its fixed order, or none / 255.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvid/ui/kit/layout.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/text_fit.h"

namespace korvid::ui::kit {

// ---- Indexed rectangles ----

struct IndexedRect {
  Rect rect;
  std::uint64_t index = 0;
  friend bool operator==(const IndexedRect&, const IndexedRect&) = default;
};
std::vector<IndexedRect> indexed_rects(std::span<const Rect> rects);
std::vector<IndexedRect> indexed_rects_from(std::span<const Rect> rects, std::uint64_t first);
// The buttons whose height is > 0, with their index 0..2.
std::vector<IndexedRect> visible_button_rects(const std::optional<Rect> (&buttons)[3]);
// The index of the first rect holding the point (left and top edges in, right and bottom out).
std::optional<std::uint64_t> indexed_rect_hit(std::span<const IndexedRect> list, float x, float y);

// ---- Popup menus ----

// Height of a row: 7 for a separator, 22 otherwise.
template <class A>
float menu_row_height(const render::ContextMenuItem<A>& it) {
  return it.kind() == 1 ? 7.0f : 22.0f;
}

struct PopupPlacement {
  Rect anchor, container, menu;
};
// Width min(requested, max(container w - 8, 1)), height the rows' sum, placed at the anchor.
PopupPlacement popup_menu_place(const Rect& anchor, float requested_width, float height, const Rect& container);
// Right of the parent (left when it does not fit), at its item's top, kept 4 px inside.
Rect submenu_place(const Rect& menu, float item_top, float height, const Rect& container);

template <class A>
struct PopupMenu {
  std::optional<std::size_t> hovered;
  std::optional<std::size_t> open_submenu;
  std::vector<render::ContextMenuItem<A>> items;
  Rect anchor, container, menu;
  MenuMetrics metrics;
};

template <class A>
float menu_rows_height(const std::vector<render::ContextMenuItem<A>>& items) {
  float h = 0;
  for (const auto& it : items) h += menu_row_height(it);
  return h;
}

template <class A>
PopupMenu<A> context_menu_open(const Rect& anchor, std::vector<render::ContextMenuItem<A>> items, float width,
                               const Rect& container) {
  PopupMenu<A> m;
  const auto p = popup_menu_place(anchor, width, menu_rows_height(items), container);
  m.items = std::move(items);
  m.anchor = p.anchor;
  m.container = p.container;
  m.menu = p.menu;
  return m;
}

template <class A>
std::optional<Rect> submenu_rect(const PopupMenu<A>& m) {
  if (!m.open_submenu || *m.open_submenu >= m.items.size()) return std::nullopt;
  const auto* sub = std::get_if<typename render::ContextMenuItem<A>::Submenu>(&m.items[*m.open_submenu].v);
  if (!sub) return std::nullopt;
  float top = m.menu.y;
  for (std::size_t i = 0; i < *m.open_submenu; ++i) top += menu_row_height(m.items[i]);
  return submenu_place(m.menu, top, menu_rows_height(sub->children), m.container);
}

// The menu and its open submenu: frame, then the rows top to bottom.
template <class A>
void draw_popup_rows(const std::vector<render::ContextMenuItem<A>>& items, const Rect& r, const UiMetrics& m,
                     const MenuMetrics& mm, float px, float py, DrawList& list, TextContext& text) {
  draw_popup_frame(r, m, list);
  float y = r.y;
  for (const auto& it : items) {
    const float h = menu_row_height(it);
    draw_menu_row(m, px, py, it, Rect{r.x, y, r.w, h}, mm, list, text);
    y += h;
  }
}
template <class A>
void draw_popup_menu(const PopupMenu<A>& menu, const UiMetrics& m, float px, float py, DrawList& list,
                     TextContext& text) {
  draw_popup_rows(menu.items, menu.menu, m, menu.metrics, px, py, list, text);
  if (auto sub = submenu_rect(menu)) {
    const auto& children = std::get<typename render::ContextMenuItem<A>::Submenu>(menu.items[*menu.open_submenu].v).children;
    draw_popup_rows(children, *sub, m, menu.metrics, px, py, list, text);
  }
}

// ---- Screens ----

struct JournalDay {
  bool has_day = false;
  std::uint32_t day = 0;
};
struct JournalHitLayout {
  Rect controls[8];
  std::vector<std::pair<Rect, JournalDay>> cells;
};
struct JournalHit {
  std::uint8_t code = 0;  // 0..7 controls, 8 a calendar day
  std::uint32_t day = 0;
  friend bool operator==(const JournalHit&, const JournalHit&) = default;
};
// Both edges of every rectangle count.
std::optional<JournalHit> journal_hit_test(const JournalHitLayout& l, float x, float y);

struct FirstRunHitLayout {
  std::uint8_t page = 0;  // 0 first, 1 second, 2 later
  Rect cards[3];
  Rect footer_left, back, primary;
  std::optional<Rect> extra_row;
};
std::uint8_t first_run_page_hit(const FirstRunHitLayout& l, float x, float y);

// 0 footprint column, 1 prints column, 255 neither.
std::uint8_t bubble_dom_side_column_hit(const BubbleColumnsView& l, float x, float y);

}  // namespace korvid::ui::kit
