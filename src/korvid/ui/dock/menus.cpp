/*
 * Lays out, draws and hit-tests the dock's popup menus. A menu is a list of labelled rows and a
 * list of rectangles that menu_draw pairs by index, pushing shapes to the draw list and texts to
 * the overlay queue. The panel menu and the window-type list build their rows afresh on each
 * render, from a PanelMenuView or from the table of panel kinds, and keep nothing between calls. A
 * click is told by row number alone, so the hit test must use the same frame, view and entry count
 * as the drawing.
 */
#include "korvid/ui/dock/menus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvid/ui/dock/popup.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

namespace {

// Five sixths of the theme's corner radius, at most 12: a radius of 6 gives 5. A NaN fails both
// comparisons of the clamp and comes out unchanged, so popup_frame_push and soft_lit_push put
// their result through finite_or_zero.
float popup_radius(const render::UiMetrics& m) { return std::clamp(m.corner_radius * 5 / 6, 0.0f, 12.0f); }
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

void rounded(render::DrawList& list, float x, float y, float w, float h, const render::LinearColor& c, float r) {
  list.rects.push_back(render::make_rect_instance(x, y, w, h, c, render::ShapeMode::RoundedBox, r));
}

const render::LinearColor kHighlight{1, 1, 1, 10.0f / 255};

void overlay_text(render::TextContext& text, std::string_view s, float x, float y, float size, render::PackedRgba c) {
  render::TextRun run;
  run.text.assign(s);
  run.x = x;
  run.y = y;
  run.size = size;
  run.color = c;
  render::text_queue_push_overlay(text, std::move(run));
}

}  // namespace

// Works by overpainting, so the order of the pushes matters: shadows first, then the border, then
// the fill. Each radius is held to half the box's shorter side, and the frame reaches 1 px beyond
// `p` on every side, more below because of the shadows.
void popup_frame_push(render::DrawList& list, const Rect& p, const render::UiMetrics& m, render::PackedRgba fill) {
  const float r = popup_radius(m);
  const float half = std::max(std::min(p.w, p.h) / 2, 0.0f);
  const float shadow_alpha[] = {5.0f / 255, 8.0f / 255, 12.0f / 255};
  const float shadow_dy[] = {6, 4, 2};
  // The shadow closest to the box is the strongest: 6 px down at 5/255, 4 px at 8/255, 2 px at
  // 12/255.
  for (int i = 0; i < 3; ++i) rounded(list, p.x, p.y + shadow_dy[i], p.w, p.h, {0, 0, 0, shadow_alpha[i]}, std::min(half, finite_or_zero(r + 1)));
  // The border is a whole box 1 px larger all round, of which the fill leaves only a ring in view.
  // A translucent fill would let the border colour show through.
  rounded(list, p.x - 1, p.y - 1, p.w + 2, p.h + 2, render::rgba_to_linear(m.border),
          std::min(std::max(std::min(p.w + 2, p.h + 2) / 2, 0.0f), finite_or_zero(r + 1)));
  rounded(list, p.x, p.y, p.w, p.h, render::rgba_to_linear(fill), std::min(half, finite_or_zero(r)));
}

// The order here fixes the row numbers: entry i stands in menu row i + 1, below the zoom row. With
// a trading module, a preset and clusters present there are eight entries, so nine rows.
std::vector<PanelMenuEntry> panel_menu_entries(const PanelMenuView& v) {
  using E = PanelMenuEntry;
  std::vector<E> out{E::OpenSettings};
  if (v.trading_module) out.push_back(E::TradingModule);
  if (v.order_preset != 255) out.insert(out.end(), {E::OrderPresetEntry, E::OrderProfileEntry, E::SaveProfile, E::KeyBindings});
  out.push_back(E::HeaderToggle);
  // Tests whether the value is present, not whether it is true: clusters that are switched off
  // still get their row, which then offers to show them.
  if (v.clusters) out.push_back(E::ClustersToggle);
  return out;
}

std::string panel_menu_label(PanelMenuEntry e, const PanelMenuView& v) {
  static const char* presets[] = {"QScalp", "Vataga", "CScalp", "Простая"};
  switch (e) {
    case PanelMenuEntry::OpenSettings: return "Настройки…";
    case PanelMenuEntry::TradingModule: return "Торговый модуль";
    case PanelMenuEntry::HeaderToggle: return v.header_hidden ? "Показать шапку" : "Скрыть шапку";
    case PanelMenuEntry::ClustersToggle: return v.clusters.value_or(false) ? "Скрыть кластеры" : "Показать кластеры";
    case PanelMenuEntry::OrderPresetEntry:
      // A code from 4 to 254 is past the names table, so the text after the colon stays blank.
      return fmt::format("{}: {}", "Пресет заявок", v.order_preset < 4 ? presets[v.order_preset] : "");
    case PanelMenuEntry::OrderProfileEntry:
      return fmt::format("{}: {}", "Профиль заявок",
                         v.order_profile && !v.order_profile->empty() ? *v.order_profile : std::string("нет"));
    case PanelMenuEntry::SaveProfile: return "Сохранить профиль…";
    case PanelMenuEntry::KeyBindings: return "Привязки клавиш…";
  }
  // Reached only by a value that is none of the enumerators, each of which returns above.
  return {};
}

// ---- The menu piece ----

std::vector<MenuRowKind> menu_row_kinds(std::span<const MenuLabelRow> rows) {
  std::vector<MenuRowKind> out;
  out.reserve(rows.size());
  for (const MenuLabelRow& r : rows) out.push_back(r.kind);
  return out;
}

// Only item rows give way when the menu is too tall; separators keep their height. With a 400 px
// window, a margin of 4, 28 items and two 9 px separators, room is 392 and an item gets floor(374
// / 28) = 13 px, its font at most 9. The 1 px floor means that a very low window can still be
// overrun. Callers must draw and hit-test with the returned metrics, not with the `mm` they
// passed.
MenuPlace menu_open_place(std::optional<float> widest, std::span<const MenuRowKind> kinds, float x, float y,
                          float window_w, float window_h, const MenuMetrics& mm) {
  MenuPlace out{{}, mm};
  const float room = window_h - 2 * mm.margin;
  if (menu_rows_height(kinds, mm) > room) {
    const auto seps = static_cast<float>(std::count(kinds.begin(), kinds.end(), MenuRowKind::Separator));
    const float items = static_cast<float>(kinds.size()) - seps;
    if (items > 0) {
      out.metrics.item_height = std::max(std::floor((room - seps * mm.separator_height) / items), 1.0f);
      out.metrics.font_size = std::min(mm.font_size, std::max(out.metrics.item_height - 4, 1.0f));
    }
  }
  const float w = menu_width_in_window(widest, window_w, mm);
  // The height is measured again with the shortened rows; the first measurement would give a frame
  // taller than its rows.
  out.frame = popup_place_in_rect(x, y, w, menu_rows_height(kinds, out.metrics), Rect{0, 0, window_w, window_h});
  return out;
}

std::array<Rect, 2> menu_zoom_cells(const Rect& row) {
  return {Rect{row.x, row.y, row.h, row.h}, Rect{row.x + row.w - row.h, row.y, row.h, row.h}};
}

namespace {

void menu_frame_push(const MenuLook& look, const Rect& frame, const render::UiMetrics& m, render::DrawList& list) {
  if (look.frame == MenuLook::Frame::Shadowed) return popup_frame_push(list, frame, m, m.panel_background);
  render::rounded_rect_push_inner_border(list, frame, popup_radius(m), m.panel_background, m.border);
}

// The faint box of a lit row (or cell), one px in from its sides.
void soft_lit_push(render::DrawList& list, const Rect& r, const render::UiMetrics& m) {
  // One less than the popup's radius, to follow the frame's corner from 1 px inside: a corner
  // radius of 6 gives 5 for the popup and 4 here.
  const float radius = std::min(std::max(popup_radius(m) - 1, 0.0f), std::min(r.w - 2, r.h) / 2);
  rounded(list, r.x + 1, r.y, r.w - 2, r.h, kHighlight, finite_or_zero(radius));
}

void menu_label_push(const MenuLook& look, std::string_view label, float x, const Rect& row, render::PackedRgba c,
                     const render::UiMetrics& m, render::TextContext& text) {
  const float f = look.font_size > 0 ? look.font_size : m.font_size_normal;
  // The two ways of centring differ by an eighth of the font size: for size 12 in a 24 px row, a
  // size set by the look starts 4.5 px down (a 15 px line centred), the theme's size 6 px down.
  const float top = look.font_size > 0 ? row.y + (row.h - f * 1.25f) * 0.5f : row.y + (row.h - f) / 2;
  overlay_text(text, label, x, top, f, c);
}

// The zoom row: "−" and "+" cells lit under the pointer, the zoom's text between them.
void zoom_row_push(const MenuLook& look, const MenuLabelRow& row, const Rect& r, float px, float py,
                   const render::UiMetrics& m, render::DrawList& list, render::TextContext& text) {
  const auto cells = menu_zoom_cells(r);
  if (cells[0].contains(px, py)) soft_lit_push(list, cells[0], m);
  menu_label_push(look, "−", r.x + 8, r, m.text_primary, m, text);
  if (cells[1].contains(px, py)) soft_lit_push(list, cells[1], m);
  menu_label_push(look, "+", r.x + r.w - 14, r, m.text_primary, m, text);
  // A fixed offset, so the zoom text does not move with the menu's width or the look's label_x.
  menu_label_push(look, row.label, r.x + 77, r, m.text_primary, m, text);
}

}  // namespace

// `lit` counts only for the Fill look and the pointer only for Soft, except that a zoom row lights
// its cells by the pointer under either. Within a row the highlight is pushed first, so that the
// divider, marks and label lie over it.
void menu_draw(const MenuLook& look, const Rect& frame, std::span<const MenuLabelRow> rows, std::span<const Rect> rects,
               std::optional<size_t> lit, float px, float py, const render::UiMetrics& m, render::DrawList& list,
               render::TextContext& text) {
  menu_frame_push(look, frame, m, list);
  // Surplus rows or rectangles on either side are left out, and the last row for the Below divider
  // is the last one drawn.
  const size_t n = std::min(rows.size(), rects.size());
  const render::LinearColor line = render::rgba_to_linear(m.border);
  for (size_t i = 0; i < n; ++i) {
    const Rect& r = rects[i];
    if (rows[i].kind == MenuRowKind::Zoom) {
      zoom_row_push(look, rows[i], r, px, py, m, list, text);
      // Zoom rows and separators leave the loop here and below, so they get no divider of their
      // own; under Above, the line beneath a zoom row belongs to the next row.
      continue;
    }
    if (rows[i].kind == MenuRowKind::Separator) {
      if (r.w - 2 > 0) list.rects.push_back(render::make_rect_instance(r.x + 1, r.y + (r.h - 1) / 2, r.w - 2, 1, line));
      continue;
    }
    // Rows that run nothing are never lit: what is lit is what a press takes.
    const bool inert = rows[i].muted || rows[i].kind == MenuRowKind::Heading || rows[i].kind == MenuRowKind::Disabled;
    if (look.lit == MenuLook::Lit::Soft && !inert && r.contains(px, py)) soft_lit_push(list, r, m);
    if (look.lit == MenuLook::Lit::Fill && lit == i && !inert) render::fill_rect_push(list, r, m.control_fill);
    const float lw = r.w - 2 * look.divider_inset;
    if (look.divider == MenuLook::Divider::Above && i > 0)
      list.rects.push_back(render::make_rect_instance(r.x + look.divider_inset, r.y, lw, 1, line));
    if (look.divider == MenuLook::Divider::Below && i + 1 < n)
      list.rects.push_back(render::make_rect_instance(r.x + look.divider_inset, r.y + r.h - 1, lw, 1, line));
    // Only mark sizes and the left padding are read from these defaults. The height comes from the
    // row's rectangle, which keeps the marks centred in rows of another height.
    const MenuMetrics mm;
    if (rows[i].kind == MenuRowKind::Toggle && rows[i].checked)
      render::draw_icon_check(list, Rect{r.x + mm.pad_left, r.y + (r.h - mm.check_size) / 2, mm.check_size, mm.check_size},
                              m.warning);
    menu_label_push(look, rows[i].label, r.x + look.label_x, r, inert ? m.text_muted : m.text_primary, m, text);
    if (rows[i].kind == MenuRowKind::Submenu)
      render::draw_icon_chevron_right(
          true, list, Rect{r.x + r.w - mm.chevron_size, r.y + (r.h - mm.chevron_size) / 2, mm.chevron_size, mm.chevron_size},
          m.text_secondary);
  }
}

// ---- The frame's menus ----

Rect panel_menu_rect(const Rect& a, size_t entries, float window_w, float window_h) {
  // `entries` leaves out the zoom row, hence the one added here and in panel_menu_rows.
  const float h = menu_rows_height(entries + 1);
  float left = a.x + a.w - kPanelMenuWidth, top = a.y + a.h + 2;
  // Kept 4 px inside the window on every side it can be (the start wins when it cannot).
  left = std::max(std::min(left, window_w - 4 - kPanelMenuWidth), 4.0f);
  // Near the bottom edge the menu slides up, over the anchor if it must, instead of flipping above
  // it.
  top = std::max(std::min(top, window_h - 4 - h), 4.0f);
  return {left, top, kPanelMenuWidth, h};
}

std::vector<Rect> panel_menu_rows(const Rect& menu, size_t entries) { return menu_row_rects(menu, entries + 1); }

// Gets the row count back from the frame's height, so `m` must be a rectangle made by
// panel_menu_rect. Entry r - 1 of panel_menu_entries belongs to a result r above 0. Disabled
// entries are reported like the others, as no view is passed in; the caller has to ask
// panel_menu_entry_disabled.
int panel_menu_row_at(const Rect& m, float x, float y) {
  // The menu is as tall as its rows: the rows the frame holds are its rows.
  const float rows = std::floor(m.h / menu_row_height(MenuRowKind::Action));
  // A negative or NaN count must not reach the cast, which would be undefined; it becomes zero
  // rows and so -1.
  const auto row = menu_row_at(menu_row_rects(m, rows > 0 ? static_cast<size_t>(rows) : 0), x, y);
  return row ? static_cast<int>(*row) : -1;
}

void panel_menu_render(const render::UiMetrics& m, float px, float py, const Rect& menu, const PanelMenuView& view,
                       render::DrawList& overlay, render::TextContext& text) {
  std::string zoom = "100 %";
  if (view.zoom) {
    const float z = std::round(*view.zoom * 100);
    // Converting a float outside the int32 range is undefined, so such values are pinned to the
    // limits and NaN shows as 0. The upper literal rounds to 2147483648 as a float, the first
    // value that does not fit, hence >=.
    const int32_t pct = std::isnan(z) ? 0
                        : z >= 2147483647.0f ? std::numeric_limits<int32_t>::max()
                        : z <= -2147483648.0f ? std::numeric_limits<int32_t>::min()
                                             : static_cast<int32_t>(z);
    zoom = fmt::format("{} %", pct);
  }
  std::vector<MenuLabelRow> rows{menu_label_row(MenuRowKind::Zoom, std::move(zoom))};
  for (PanelMenuEntry e : panel_menu_entries(view))
    rows.push_back(menu_label_row(MenuRowKind::Action, panel_menu_label(e, view), panel_menu_entry_disabled(view, e)));
  MenuLook look;
  look.divider = MenuLook::Divider::Above;
  // The zoom row is taken off the count because panel_menu_rows adds it again. No lit row is
  // given, since the default Soft look goes by the pointer.
  menu_draw(look, menu, rows, panel_menu_rows(menu, rows.size() - 1), std::nullopt, px, py, m, overlay, text);
}

Rect window_type_list_rect(const Rect& anchor) {
  return {anchor.x, anchor.y + anchor.h + 2, kWindowTypeListWidth, menu_rows_height(kWindowTypeRows)};
}

std::vector<Rect> window_type_list_rows(const Rect& list) { return menu_row_rects(list, kWindowTypeRows); }

std::optional<uint8_t> window_type_list_kind(size_t row) {
  // Counts `row` down over the kinds that have a menu row. If the second kind had none, row 1
  // would give the third kind. A row past the last one runs out of the table and gives nothing.
  for (const settings::PanelKindRow& kind : settings::kPanelKinds) {
    if (kind.menu_row.empty()) continue;
    if (row-- == 0) return static_cast<uint8_t>(kind.kind);
  }
  return std::nullopt;
}

std::string_view window_type_list_label(size_t row) {
  const auto kind = window_type_list_kind(row);
  return kind ? settings::panel_kind_row(static_cast<settings::PanelKind>(*kind)).menu_row : std::string_view{};
}

std::optional<uint8_t> window_type_list_row_at(const Rect& list, float x, float y) {
  const auto row = menu_row_at(window_type_list_rows(list), x, y);
  return row ? window_type_list_kind(*row) : std::nullopt;
}

void window_type_list_render(const render::UiMetrics& m, float px, float py, const Rect& list,
                             render::DrawList& overlay, render::TextContext& text) {
  std::vector<MenuLabelRow> rows;
  // Labels come through window_type_list_kind, the same mapping a click takes, so a row's text and
  // the kind it opens cannot drift apart.
  for (size_t k = 0; k < kWindowTypeRows; ++k) rows.push_back(menu_label_row(MenuRowKind::Action, std::string(window_type_list_label(k))));
  MenuLook look;
  look.divider = MenuLook::Divider::Below;
  look.divider_inset = 6;
  look.label_x = 10;
  menu_draw(look, list, rows, window_type_list_rows(list), std::nullopt, px, py, m, overlay, text);
}

}  // namespace korvid::ui::dock
