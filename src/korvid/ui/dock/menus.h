// The menu piece every menu of the program is drawn and hit with, and the popups of the frame
// drawn on the overlay pass: the panel menu under a header's gear and the main window's
// window-type list. Drawing, the pointer-ownership rect, the click and the accessibility rows
// share the row rectangles made here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/panel_kinds.h"
#include "korvid/ui/dock/menus_rows.h"
#include "korvid/ui/render/context_menu.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::render {
class TextContext;
}

namespace korvid::ui::dock {

using render::Rect;

// The shared popup look: three soft shadows, a 1-px border and the fill.
void popup_frame_push(render::DrawList& list, const Rect& r, const render::UiMetrics& m, render::PackedRgba fill);

// ---- The menu piece ----
// A menu is rows stacked in a frame from its top, each as wide as the frame. Their heights,
// rectangles, widths and the row under a point come from menus_rows.h, the drawing from here,
// so a press finds the row that was drawn where it was drawn.

// The zoom row's "−" and "+" cells: as wide as the row is high, at its two ends.
std::array<Rect, 2> menu_zoom_cells(const Rect& row);

// How a menu of labels looks: its frame, which row is lit and how, its labels and the lines
// between its rows.
struct MenuLook {
  enum class Frame : uint8_t { Shadowed, Bordered };  // popup_frame_push, or a 1-px inner border
  // Soft: a faint rounded box under the pointer (not on muted rows); Fill: the row handed in.
  enum class Lit : uint8_t { Soft, Fill };
  // A 1-px line along the top of every row but the first, or the bottom of every row but the last.
  enum class Divider : uint8_t { None, Above, Below };
  Frame frame = Frame::Shadowed;
  Lit lit = Lit::Soft;
  Divider divider = Divider::None;
  float divider_inset = 1;  // from each side of the row
  float label_x = 8;        // from the row's left
  // 0: the theme's normal size, its top (h - size) / 2 in the row; else this size centred on a
  // line of 1.25 times it.
  float font_size = 0;
};
struct MenuLabelRow {
  MenuRowKind kind = MenuRowKind::Action;
  std::string label;  // the zoom row: the zoom's text between its cells
  bool muted = false;
  bool checked = false;                // a toggle's check mark
  uint64_t action = 0;                 // what the row runs, in the code of the menu's owner
  std::vector<MenuLabelRow> children;  // a submenu's rows
};
// A row of a label alone.
inline MenuLabelRow menu_label_row(MenuRowKind kind, std::string label, bool muted = false) {
  MenuLabelRow r;
  r.kind = kind;
  r.label = std::move(label);
  r.muted = muted;
  return r;
}
// The rows of a menu tree: each item's kind and label, headings and disabled rows muted, a
// toggle's mark; `code` turns an item's action into the row's action.
template <class A, class Code>
std::vector<MenuLabelRow> menu_label_rows(const std::vector<render::ContextMenuItem<A>>& items, const Code& code) {
  using Item = render::ContextMenuItem<A>;
  std::vector<MenuLabelRow> out;
  out.reserve(items.size());
  for (const Item& item : items) {
    MenuLabelRow row;
    row.kind = static_cast<MenuRowKind>(item.kind());
    if (const std::string* label = item.label()) row.label = *label;
    row.muted = row.kind == MenuRowKind::Heading || row.kind == MenuRowKind::Disabled;
    if (const auto* a = std::get_if<typename Item::Action>(&item.v)) row.action = code(a->action);
    if (const auto* t = std::get_if<typename Item::Toggle>(&item.v)) {
      row.action = code(t->action);
      row.checked = t->on != 0;
    }
    if (const auto* sub = std::get_if<typename Item::Submenu>(&item.v)) row.children = menu_label_rows(sub->children, code);
    out.push_back(std::move(row));
  }
  return out;
}
// The kinds of the rows, top to bottom.
std::vector<MenuRowKind> menu_row_kinds(std::span<const MenuLabelRow> rows);
// Where a menu opens at (x, y) and the metrics it is drawn and hit with: as wide as the width
// rule gives in the window, flipped and kept 4 px inside it; a menu taller than the window less
// its margins gets rows short enough to fit (its font shrinks with them), so every row stays
// reachable.
struct MenuPlace {
  Rect frame;
  MenuMetrics metrics;
};
MenuPlace menu_open_place(std::optional<float> widest, std::span<const MenuRowKind> kinds, float x, float y,
                          float window_w, float window_h, const MenuMetrics& mm = {});
// The frame, then each row in its rectangle; texts go to the overlay queue. A separator is a
// line across its row, a toggle shows its check mark when set, a submenu row its chevron.
void menu_draw(const MenuLook& look, const Rect& frame, std::span<const MenuLabelRow> rows, std::span<const Rect> rects,
               std::optional<size_t> lit, float px, float py, const render::UiMetrics& m, render::DrawList& list,
               render::TextContext& text);

enum class PanelMenuEntry : uint8_t {
  OpenSettings = 0,
  TradingModule = 1,
  HeaderToggle = 2,
  ClustersToggle = 3,
  OrderPresetEntry = 4,
  OrderProfileEntry = 5,
  SaveProfile = 6,
  KeyBindings = 7,
};

struct PanelMenuView {
  std::optional<float> zoom;
  bool header_hidden = false;
  std::optional<bool> clusters;  // bubble DOM only
  bool trading_module = false;
  uint8_t order_preset = 255;  // 0..3, 255 absent
  std::optional<std::string> order_profile;
  // One bit per entry code: entries whose window is not there yet, drawn muted and inert.
  uint8_t disabled = 0;
};

inline bool panel_menu_entry_disabled(const PanelMenuView& v, PanelMenuEntry e) {
  return (v.disabled >> static_cast<uint8_t>(e)) & 1u;
}

inline constexpr float kPanelMenuWidth = 200.0f;

std::vector<PanelMenuEntry> panel_menu_entries(const PanelMenuView& view);
std::string panel_menu_label(PanelMenuEntry e, const PanelMenuView& view);
// Hangs under the anchor, right edges aligned, kept 4 px inside the window.
Rect panel_menu_rect(const Rect& anchor, size_t entries, float window_w, float window_h);
// The zoom row, then one row per entry.
std::vector<Rect> panel_menu_rows(const Rect& menu, size_t entries);
// -1 outside the menu, 0 the zoom row, i for entry row i (from 1).
int panel_menu_row_at(const Rect& menu, float x, float y);
void panel_menu_render(const render::UiMetrics& m, float px, float py, const Rect& menu, const PanelMenuView& view,
                       render::DrawList& overlay, render::TextContext& text);

inline constexpr float kWindowTypeListWidth = 120.0f;
// One row per kind with a Window-menu row, in the order of the kinds.
inline constexpr size_t kWindowTypeRows = [] {
  size_t n = 0;
  for (const settings::PanelKindRow& row : settings::kPanelKinds) n += row.menu_row.empty() ? 0 : 1;
  return n;
}();
// The list under the toolbar button `anchor` (main window only).
Rect window_type_list_rect(const Rect& anchor);
std::vector<Rect> window_type_list_rows(const Rect& list);
std::string_view window_type_list_label(size_t row);
// The kind (its number) a row opens.
std::optional<uint8_t> window_type_list_kind(size_t row);
// The kind (its number) whose row is under a click, none outside the rows.
std::optional<uint8_t> window_type_list_row_at(const Rect& list, float x, float y);
void window_type_list_render(const render::UiMetrics& m, float px, float py, const Rect& list,
                             render::DrawList& overlay, render::TextContext& text);

}  // namespace korvid::ui::dock
