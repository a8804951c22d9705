// The opening and submenu placement of popup menus and their drawing.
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

// ---- Popup menus ----

// Height of a row by the menu's metrics: 7 for a separator, 22 otherwise unless they say so.
template <class A>
float menu_row_height(const render::ContextMenuItem<A>& it, const MenuMetrics& mm = {}) {
  return dock::menu_row_height(static_cast<dock::MenuRowKind>(it.kind()), mm);
}

// The items' rows in the frame, by the menu piece.
template <class A>
std::vector<Rect> menu_item_rects(const std::vector<render::ContextMenuItem<A>>& items, const Rect& frame,
                                  const MenuMetrics& mm) {
  std::vector<dock::MenuRowKind> kinds;
  kinds.reserve(items.size());
  for (const auto& it : items) kinds.push_back(static_cast<dock::MenuRowKind>(it.kind()));
  return dock::menu_row_rects(frame, kinds, mm);
}

struct PopupPlacement {
  Rect anchor, container, menu;
};
// Width min(requested, max(container w - 8, 1)), height the rows' sum, placed at the anchor.
PopupPlacement popup_menu_place(const Rect& anchor, float requested_width, float height, const Rect& container);

template <class A>
struct PopupMenu {
  std::optional<std::size_t> hovered;
  std::optional<std::size_t> open_submenu;
  std::vector<render::ContextMenuItem<A>> items;
  Rect anchor, container, menu;
  MenuMetrics metrics;
};

template <class A>
float menu_rows_height(const std::vector<render::ContextMenuItem<A>>& items, const MenuMetrics& mm = {}) {
  float h = 0;
  for (const auto& it : items) h += menu_row_height(it, mm);
  return h;
}

// The menu placed at the anchor, as tall as its rows by its metrics.
template <class A>
PopupMenu<A> context_menu_open(const Rect& anchor, std::vector<render::ContextMenuItem<A>> items, float width,
                               const Rect& container, const MenuMetrics& mm = {}) {
  PopupMenu<A> m;
  const auto p = popup_menu_place(anchor, width, menu_rows_height(items, mm), container);
  m.items = std::move(items);
  m.anchor = p.anchor;
  m.container = p.container;
  m.menu = p.menu;
  m.metrics = mm;
  return m;
}

// The row under a point: none outside the menu's rows.
template <class A>
std::optional<std::size_t> popup_menu_row_at(const PopupMenu<A>& m, float x, float y) {
  return dock::menu_row_at(menu_item_rects(m.items, m.menu, m.metrics), x, y);
}

template <class A>
std::optional<Rect> submenu_rect(const PopupMenu<A>& m) {
  if (!m.open_submenu || *m.open_submenu >= m.items.size()) return std::nullopt;
  const auto* sub = std::get_if<typename render::ContextMenuItem<A>::Submenu>(&m.items[*m.open_submenu].v);
  if (!sub) return std::nullopt;
  const float top = menu_item_rects(m.items, m.menu, m.metrics)[*m.open_submenu].y;
  return dock::menu_submenu_place(m.menu, top, menu_rows_height(sub->children, m.metrics), m.container);
}

// The menu and its open submenu: frame, then the rows top to bottom.
template <class A>
void draw_popup_rows(const std::vector<render::ContextMenuItem<A>>& items, const Rect& r, const UiMetrics& m,
                     const MenuMetrics& mm, float px, float py, DrawList& list, TextContext& text) {
  draw_popup_frame(r, m, list);
  const std::vector<Rect> rows = menu_item_rects(items, r, mm);
  for (std::size_t i = 0; i < items.size(); ++i) draw_menu_row(m, px, py, items[i], rows[i], mm, list, text);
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

}  // namespace korvid::ui::kit
