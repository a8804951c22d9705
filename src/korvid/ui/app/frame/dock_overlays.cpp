/*
 * Works out where each popup over an OS window lies, so that drawing, hit testing and the hover
 * guard share one geometry. Menu frames come from the menu's rows and metrics, and its row rects,
 * its input shape and its submenu all build on that same frame. pointer_overlay_rects gathers the
 * open popups of one window into a list ordered from bottom to top, and overlay_owner walks it
 * backwards to find the one under the pointer. Panel menus have two paths: panel_menu_shown takes
 * the workspace lock itself, while panel_menu_overlay_rect works on a workspace the caller already
 * holds locked.
 */
#include "korvid/ui/app/frame/dock_overlays.h"

#include <algorithm>
#include <array>

#include "korvid/ui/a11y/trees.h"
#include "korvid/ui/app/dialogs_state.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/app/panel_zoom.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/app/routing/menus.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/dock/split_gaps.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::ui::app {

// The names are indexed by the enum's value, so they must stay in the order of OverlayKind and
// grow with it. A value past the table, such as 11, gives "unknown".
std::string_view overlay_kind_name(OverlayKind k) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "window-type-list", "panel-menu",     "header-menu",  "context-menu", "context-submenu", "drawing-flyout",
      "dock-dropdown",    "first-run-tour", "inactive-dim", "tooltip",      "model-dump"};
  const auto i = static_cast<size_t>(k);
  return i < kNames.size() ? kNames[i] : "unknown";
}

render::Rect context_menu_frame_rect(const MenuPopup& menu, float cursor_x, float cursor_y) {
  // The height is recomputed from the rows on every call, for a placed menu too, so it follows the
  // rows when they change.
  const float h = dock::menu_rows_height(dock::menu_row_kinds(menu.rows), menu.metrics);
  // A menu that came without its width is as narrow as the width rule allows.
  const float narrow = dock::menu_width(std::nullopt, menu.metrics);
  // A placed width below 1 counts as not given: a menu placed at (40, 60) with width 0 keeps that
  // position and takes the narrow width.
  if (menu.placed) return {menu.placed->x, menu.placed->y, menu.placed->w >= 1 ? menu.placed->w : narrow, h};
  // The pointer reads (-1, -1) by default; clamping puts the menu at (0, 0) then, not partly
  // outside the window.
  return {std::max(cursor_x, 0.0f), std::max(cursor_y, 0.0f), narrow, h};
}

std::vector<render::Rect> context_menu_rows(const MenuPopup& menu, float cursor_x, float cursor_y) {
  return dock::menu_row_rects(context_menu_frame_rect(menu, cursor_x, cursor_y), dock::menu_row_kinds(menu.rows),
                              menu.metrics);
}

namespace {

// A row a press can run is an action; muted rows, headings and the zoom row are inert.
std::vector<input::MenuItemShape> menu_item_shapes(const std::vector<dock::MenuLabelRow>& rows) {
  using K = input::MenuItemShape::Kind;
  using R = dock::MenuRowKind;
  std::vector<input::MenuItemShape> out;
  out.reserve(rows.size());
  for (const dock::MenuLabelRow& r : rows) {
    // Separator and Submenu are settled before the muted flag is looked at, so a muted submenu row
    // still has the kind Submenu.
    const K kind = r.kind == R::Separator ? K::Separator
                   : r.kind == R::Submenu ? K::Submenu
                   : !r.muted && (r.kind == R::Action || r.kind == R::Toggle) ? K::Action
                                                                                 : K::Inert;
    // Each row gives exactly one item, inert ones included, so an item's index is also its index
    // in the menu's rows. The children go through the same mapping.
    out.push_back({kind, r.action, menu_item_shapes(r.children)});
  }
  return out;
}

}  // namespace

input::MenuShape context_menu_shape(const MenuPopup& menu, float cursor_x, float cursor_y, float window_w,
                                    float window_h) {
  const render::Rect f = context_menu_frame_rect(menu, cursor_x, cursor_y);
  input::MenuShape s;
  s.items = menu_item_shapes(menu.rows);
  s.x = f.x;
  s.y = f.y;
  s.w = f.w;
  s.h = f.h;
  s.metrics = menu.metrics;
  s.hover = menu.hover;
  s.container = render::Rect{0, 0, window_w, window_h};
  return s;
}

std::optional<render::Rect> context_submenu_rect(const MenuPopup& menu, float cursor_x, float cursor_y, float window_w,
                                                 float window_h) {
  const auto r = input::menu_submenu_rect(context_menu_shape(menu, cursor_x, cursor_y, window_w, window_h));
  if (!r) return std::nullopt;
  return render::Rect{(*r)[0], (*r)[1], (*r)[2], (*r)[3]};
}

std::vector<render::Rect> context_submenu_rows(const MenuPopup& menu, const render::Rect& submenu) {
  // This bound guards the indexing below: a submenu row at or past the row count yields no rects.
  if (menu.hover.submenu_row >= menu.rows.size()) return {};
  return dock::menu_row_rects(submenu, dock::menu_row_kinds(menu.rows[menu.hover.submenu_row].children),
                              menu.metrics);
}

render::Rect window_menu_frame_rect(const StatusBarState& bar) {
  // Without a window entry in the bar the list hangs from toolbar button 0.
  return dock::window_type_list_rect(kit::main_toolbar_button_rect(window_entry_index(bar).value_or(0)));
}

dock::PanelMenuView panel_menu_view_shape(model::PanelKind kind) {
  using E = dock::PanelMenuEntry;
  dock::PanelMenuView view;
  using K = model::PanelKind;
  view.trading_module = kind == K::Dom || kind == K::Chart || kind == K::BubbleDom;
  // The room's hook runs after trading_module is set and before disabled is assigned, so whatever
  // it puts in disabled is overwritten below.
  if (const auto shape = room_binding(kind).menu_shape) shape(view);
  // The settings window edits the market panels, the clock and timer have their own page.
  const bool page = kind == model::PanelKind::Clock || kind == model::PanelKind::Timer;
  // One bit per menu entry, at the position of the entry's enum value. A Clock panel gives 0 and
  // keeps its settings entry enabled; a kind that is neither a market panel nor clock or timer
  // gets the OpenSettings bit. The mask is narrowed to 8 bits, so an entry must have a value below
  // 8 to be marked here.
  const uint32_t settings_off =
      model::panel_kind_is_market(kind) || page ? 0u : 1u << static_cast<uint8_t>(E::OpenSettings);
  view.disabled = static_cast<uint8_t>(settings_off);
  return view;
}

std::optional<PanelMenuShown> panel_menu_shown(kit::UiContext& ui, const MenuState& menus, uint64_t os_window_id,
                                               float window_w, float window_h) {
  auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  if (!wid) return std::nullopt;
  return panel_menu_shown_in_window(ui, menus, *wid, window_w, window_h);
}

std::optional<PanelMenuShown> panel_menu_shown_in_window(kit::UiContext& ui, const MenuState& menus, uint64_t window_id,
                                                         float window_w, float window_h) {
  if (!menus.panel_menu) return std::nullopt;
  const auto [anchor, panel_id] = *menus.panel_menu;
  model::PanelKind kind{};
  bool header_hidden = false;
  {
    // The lock lives only in this block. The kind and the header flag are copied out because the
    // panel pointer is not valid beyond it, and the zoom and menu_state calls below then run
    // without this lock.
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return std::nullopt;
    const model::WindowState* w = ws->window_by_id(window_id);
    const model::PanelState* p = w ? model::panel_by_id(w->panels, panel_id) : nullptr;
    if (p == nullptr) return std::nullopt;
    kind = p->kind;
    header_hidden = p->header_hidden;
  }
  PanelMenuShown out{{}, panel_menu_view_shape(kind), panel_id};
  out.view.zoom = panel_zoom_by_id(ui, panel_id);
  out.view.header_hidden = header_hidden;
  if (const auto state = room_binding(kind).menu_state) state(ui, panel_id, out.view);
  // Computed last, because the height depends on the number of entries, which is taken from the
  // view after the room has filled in its live values.
  out.rect = dock::panel_menu_rect(anchor, dock::panel_menu_entries(out.view).size(), window_w, window_h);
  return out;
}

std::optional<render::Rect> panel_menu_overlay_rect(const kit::UiContext& ui, const MenuState& menus,
                                                    const model::Workspace& ws, uint64_t os_window_id, float window_w,
                                                    float window_h) {
  // Takes no lock, unlike panel_menu_shown. The row count comes from the kind's shape alone,
  // without zoom, header or room state, so it equals the drawn menu's only while those live values
  // do not add or remove entries.
  if (!menus.panel_menu) return std::nullopt;
  auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  const model::WindowState* w = wid ? ws.window_by_id(*wid) : nullptr;
  const model::PanelState* p = w ? model::panel_by_id(w->panels, menus.panel_menu->second) : nullptr;
  if (p == nullptr) return std::nullopt;
  // The entry count as the menu lists it for this kind.
  return dock::panel_menu_rect(menus.panel_menu->first, dock::panel_menu_entries(panel_menu_view_shape(p->kind)).size(),
                               window_w, window_h);
}

std::vector<OverlayRect> pointer_overlay_rects(kit::UiContext& ui, const MenuState& menus, const StatusBarState& bar,
                                               const NoticeState& notices, const DialogsState& dialogs,
                                               const model::Workspace& ws, uint64_t os_window_id,
                                               const OverlayWindow& win,
                                               const std::vector<dock::HeaderEntry>& entries) {
  // The push order is the stacking order overlay_owner relies on, so a new popup belongs at its
  // height in the stack. A non-empty list also keeps the dock frame from showing header tooltips,
  // wherever the pointer is.
  std::vector<OverlayRect> out;
  const auto wid = ui.window_lookup().workspace_window_of(os_window_id);
  const model::WindowState* w = wid ? ws.window_by_id(*wid) : nullptr;
  // The window-type list hangs from the header menu's "Window" cell of the main window.
  if (win.is_main && w != nullptr && !w->popped_out && window_menu_open(menus)) {
    out.push_back({window_menu_frame_rect(bar), OverlayKind::WindowTypeList});
  }
  if (auto r = panel_menu_overlay_rect(ui, menus, ws, os_window_id, win.w, win.h))
    out.push_back({*r, OverlayKind::PanelMenu});
  if (menus.header_more_menu && menus.header_more_menu->os_window == os_window_id)
    out.push_back({menus.header_more_menu->rect, OverlayKind::HeaderMenu});
  if (menus.context_menu && menus.context_menu->os_window == os_window_id && !menus.context_menu->rows.empty()) {
    const MenuPopup& cm = *menus.context_menu;
    // Uses the window's own cursor, as body_pass does for its popup rect, so both place an
    // unplaced menu alike.
    out.push_back({context_menu_frame_rect(cm, win.cursor[0], win.cursor[1]), OverlayKind::ContextMenu});
    if (auto sub = context_submenu_rect(cm, win.cursor[0], win.cursor[1], win.w, win.h))
      out.push_back({*sub, OverlayKind::ContextSubmenu});
  }
  if (const auto& list_open = ui.dock_views().panel_list_open) {
    for (const dock::HeaderEntry& e : entries) {
      if (e.panel_id != *list_open) continue;
      // The same test as in draw_dock_marks: a set with a single tab draws no list and so must not
      // claim the pointer.
      if (e.tabs.size() >= 2) out.push_back({dock::dock_tab_list_rect(e), OverlayKind::DockDropdown});
      break;
    }
  }
  if (dialogs.first_run_room.tour_window == os_window_id)
    out.push_back({{0, 0, win.w, win.h}, OverlayKind::FirstRunTour});
  // The veil comes after the menus, so where it covers an open menu the veil is named as the
  // owner.
  if (win.veil) out.push_back({*win.veil, OverlayKind::InactiveDim});
  if (win.is_main) {
    if (auto n = timed_notice_current(ui, notices))
      out.push_back({render::notice_box_rect(win.w, win.h, n->rows.size(), n->lines.size()), OverlayKind::ModelDump});
  }
  return out;
}

// The result points into the given vector, so it is valid only while that vector lives unchanged.
// With a context menu at x 100 to 260 and its submenu from x 258, a point at x 259 inside both
// belongs to the submenu, which was pushed later.
const OverlayRect* overlay_owner(const std::vector<OverlayRect>& rects, float px, float py) {
  for (auto it = rects.rbegin(); it != rects.rend(); ++it)
    if (it->rect.contains(px, py)) return &*it;
  return nullptr;
}

}  // namespace korvid::ui::app
