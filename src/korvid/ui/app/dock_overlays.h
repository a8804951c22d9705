// The popups open over one OS window's panels, so that panels under a pointer resting on one
// show no hover (the hover guard of the dock frame).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvid/ui/dock/header_layout.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::app {

struct App;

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

struct OverlayRect {
  render::Rect rect;
  OverlayKind kind = OverlayKind::PanelMenu;
};

// The open panel menu's rect when its panel lies in this OS window (kept inside the window as
// the drawing and the click keep it). The caller holds the workspace read lock: `ws` is it.
std::optional<render::Rect> panel_menu_overlay_rect(const App& app, const model::Workspace& ws, uint64_t os_window_id,
                                                    float window_w, float window_h);

// In kind order, at most one per kind; the kinds whose popups are not built yet give nothing.
std::vector<OverlayRect> pointer_overlay_rects(const App& app, const model::Workspace& ws, uint64_t os_window_id,
                                               float window_w, float window_h,
                                               const std::vector<dock::HeaderEntry>& entries);

}  // namespace korvid::ui::app
