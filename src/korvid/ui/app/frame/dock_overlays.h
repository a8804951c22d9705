// The popups open over one OS window's panels, so that panels under a pointer resting on one
// show no hover (the hover guard of the dock frame).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/dock/menus.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct DialogsState;
struct MenuPopup;
struct MenuState;
struct NoticeState;
struct StatusBarState;

enum class OverlayKind : uint8_t {
  WindowTypeList = 0,
  PanelMenu = 1,
  HeaderMenu = 2,
  ContextMenu = 3,
  ContextSubmenu = 4,
  DrawingFlyout = 5,
  DockDropdown = 6,
  FirstRunTour = 7,
  InactiveDim = 8,
  Tooltip = 9,
  ModelDump = 10,
};
std::string_view overlay_kind_name(OverlayKind k);

struct OverlayRect {
  render::Rect rect;
  OverlayKind kind = OverlayKind::PanelMenu;
};

// What the list needs of the OS window: its logical size, role, focus and its dimming veil.
struct OverlayWindow {
  float w = 0, h = 0;
  bool is_main = false;
  bool has_title_bar = false;
  bool focused = true;
  std::optional<render::Rect> veil;
  float cursor[2] = {-1, -1};
};

// The context menu where the frame draws it: where it was placed, else at the pointer; 160 px
// wide unless placed with a width, as tall as its rows by the menu piece.
render::Rect context_menu_frame_rect(const MenuPopup& menu, float cursor_x, float cursor_y);
// Its rows where they are drawn.
std::vector<render::Rect> context_menu_rows(const MenuPopup& menu, float cursor_x, float cursor_y);
// The menu as the hover and the press see it, its submenu kept inside a window w x h.
input::MenuShape context_menu_shape(const MenuPopup& menu, float cursor_x, float cursor_y, float window_w,
                                    float window_h);
// The open submenu's frame beside its row (none while none is open) and its rows there.
std::optional<render::Rect> context_submenu_rect(const MenuPopup& menu, float cursor_x, float cursor_y, float window_w,
                                                 float window_h);
std::vector<render::Rect> context_submenu_rows(const MenuPopup& menu, const render::Rect& submenu);
// The window menu's frame under its header entry (its eleven rows).
render::Rect window_menu_frame_rect(const StatusBarState& bar);

// The rows a panel kind's menu lists (its live values left at their defaults), and the
// entries that show disabled because their window is not there yet.
dock::PanelMenuView panel_menu_view_shape(model::PanelKind kind);

// The open panel menu as one OS window shows it: where, with what, for which panel. None when
// closed or when its panel is not in that window. Takes the locks itself: the caller holds none.
struct PanelMenuShown {
  render::Rect rect;
  dock::PanelMenuView view;
  uint64_t panel_id = 0;
};
std::optional<PanelMenuShown> panel_menu_shown(kit::UiContext& ui, const MenuState& menus, uint64_t os_window_id,
                                               float window_w, float window_h);
// The same by the workspace window.
std::optional<PanelMenuShown> panel_menu_shown_in_window(kit::UiContext& ui, const MenuState& menus, uint64_t window_id,
                                                         float window_w, float window_h);

// The open panel menu's rect when its panel lies in this OS window (kept inside the window as
// the drawing and the click keep it). The caller holds the workspace read lock: `ws` is it.
std::optional<render::Rect> panel_menu_overlay_rect(const kit::UiContext& ui, const MenuState& menus,
                                                    const model::Workspace& ws, uint64_t os_window_id, float window_w,
                                                    float window_h);

// In kind order, at most one per kind. The chart's drawing flyout has no state here and gives
// nothing; a tooltip never gives a rect.
std::vector<OverlayRect> pointer_overlay_rects(kit::UiContext& ui, const MenuState& menus, const StatusBarState& bar,
                                               const NoticeState& notices, const DialogsState& dialogs,
                                               const model::Workspace& ws, uint64_t os_window_id,
                                               const OverlayWindow& window,
                                               const std::vector<dock::HeaderEntry>& entries);

// The last rect holding the point (later popups lie above earlier ones); none for none.
const OverlayRect* overlay_owner(const std::vector<OverlayRect>& rects, float px, float py);

}  // namespace korvid::ui::app
